// Access files (Jet 3, Jet 4, ACE) read through the query layer.
#include <gtest/gtest.h>

#include <QLocale>

#include "AdoDatabase.h"
#include "AdoTestData.h"
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

std::string Fixture(const std::string& name) { return testenv::FixturesDir() + "/" + name; }

int CountOf(const std::string& file, const std::string& table) {
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(Fixture(file)));
  q.SQL.Add("SELECT * FROM [" + table + "]");
  q.Open();
  return q.RecordCount();
}

struct TableCount {
  const char* file;
  const char* table;
  int rows;
};

class AccessTableCounts : public ::testing::TestWithParam<TableCount> {};

TEST_P(AccessTableCounts, RecordCountMatchesTheFile) {
  SKIP_WITHOUT_FIXTURES();
  const TableCount& c = GetParam();
  EXPECT_EQ(CountOf(c.file, c.table), c.rows) << c.file << " " << c.table;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AccessTableCounts,
                         ::testing::Values(TableCount{"nwind.mdb", "Orders", 830},
                                           TableCount{"nwind.mdb", "Customers", 91},
                                           TableCount{"nwind.mdb", "Products", 77},
                                           TableCount{"nwind.mdb", "Employees", 9},
                                           TableCount{"DateTestDatabase.mdb", "DateTest", 6},
                                           TableCount{"ASampleDatabase.accdb", "Asset Items", 65}));

TEST(AccessFiles, Jet3TextsAndTableNamesBeyondAsciiAreUtf8) {
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(Fixture("nwind.mdb")));
  q.SQL.Add("SELECT count(*) AS n FROM [Umsätze]");
  q.Open();
  EXPECT_GE(q.FieldByName("n")->AsInteger(), 0);

  bool sawNonAscii = false;
  q.Close();
  q.SQL.Clear();
  q.SQL.Add("SELECT CompanyName FROM Customers");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    std::string name = q.Fields(0)->AsString();
    EXPECT_TRUE(QString::fromUtf8(name.c_str()).toUtf8().toStdString() == name) << name;
    for (unsigned char c : name) sawNonAscii |= c >= 0x80;
  }
  EXPECT_TRUE(sawNonAscii) << "nwind.mdb has customers with accented names";
}

TEST(AccessFiles, DatesAreReadWithTheirCenturyAndTime) {
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(Fixture("DateTestDatabase.mdb")));
  q.SQL.Add("SELECT * FROM DateTest ORDER BY IDCol");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 6);
  EXPECT_EQ(q.FieldByName("DateTimeCol")->DataType(), ftDateTime);
  std::vector<SYSTEMTIME> dates;
  std::vector<std::string> texts;
  for (q.First(); !q.Eof(); q.Next()) {
    dates.push_back(q.FieldByName("DateTimeCol")->AsDateTime().ToSystemTime());
    texts.push_back(q.FieldByName("LongTextCol")->AsString());
  }
  EXPECT_EQ(dates[0].wYear, 2021);
  EXPECT_EQ(dates[1].wYear, 9999);
  EXPECT_LT(dates[2].wYear, 1900);
  EXPECT_GT(dates[2].wYear, 999);
  EXPECT_LT(dates[3].wYear, 1000);
  EXPECT_GT(dates[3].wYear, 0);
  for (const auto& d : dates) {
    EXPECT_GE(d.wMonth, 1);
    EXPECT_GE(d.wDay, 1);
  }
  EXPECT_EQ(texts[0], "Hello");
  EXPECT_NE(texts[5].find('\n'), std::string::npos) << "a line break inside a memo is kept";
  EXPECT_NE(texts[4].find("\\r\\n"), std::string::npos);
}

TEST(AccessFiles, ColumnsKeepTheirOrderAndKinds) {
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(Fixture("DateTestDatabase.mdb")));
  q.SQL.Add("SELECT * FROM DateTest");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 6);
  const char* names[] = {"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"};
  TFieldType types[] = {ftInteger, ftDateTime, ftDateTime, ftDateTime, ftMemo, ftWideString};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(q.Fields(i)->FieldName(), names[i]);
    EXPECT_EQ(q.Fields(i)->DataType(), types[i]) << names[i];
    EXPECT_EQ(q.FieldByNumber(i + 1), q.Fields(i));
  }
  EXPECT_EQ(q.Fields(5)->Size(), 255);
}

TEST(AccessFiles, NumbersCurrencyAndYesNoOfNorthwind) {
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(Fixture("nwind.mdb")));
  q.SQL.Add("SELECT ProductID, UnitPrice, Discontinued FROM Products ORDER BY ProductID");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 77);
  EXPECT_EQ(q.FieldByName("UnitPrice")->DataType(), ftCurrency);
  EXPECT_EQ(q.FieldByName("Discontinued")->DataType(), ftBoolean);
  int discontinued = 0;
  double sum = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    std::string d = q.FieldByName("Discontinued")->DisplayText();
    EXPECT_TRUE(d == "True" || d == "False") << d;
    discontinued += d == "True";
    sum += q.FieldByName("UnitPrice")->AsFloat();
  }
  EXPECT_GT(discontinued, 0);
  EXPECT_LT(discontinued, 77);
  EXPECT_GT(sum, 0);
  // the same sum through SQL, over the in-memory copy
  TADOQuery t;
  t.SetConnectionString(adotest::ConnectionFor(Fixture("nwind.mdb")));
  t.SQL.Add("SELECT Sum(UnitPrice) AS s FROM Products");
  t.Open();
  EXPECT_NEAR(t.FieldByName("s")->AsFloat(), sum, 1e-6);
}

TEST(AccessFiles, TheFileIsNotTouchedAndOneCopyIsShared) {
  SKIP_WITHOUT_FIXTURES();
  // A copy, so that a change would be seen (the fixtures are read-only anyway).
  std::string dir = testenv::MakeDir("access-copy");
  std::string path = dir + "/month.mdb";
  testenv::WriteFile(path, adotest::Bytes(Fixture("nwind.mdb")));
  std::string before = adotest::Bytes(path);
  {
    TADOConnection c;
    c.SetConnectionString(adotest::ConnectionFor(path));
    c.SetLoginPrompt(false);
    c.Open();
    TADOConnection d;
    d.SetConnectionString(adotest::ConnectionFor(path));
    d.Open();
    EXPECT_EQ(c.Database(), d.Database()) << "one import per file while in use";
    TADOQuery a, b;
    a.SetConnection(&c);
    b.SetConnectionString(adotest::ConnectionFor(path));
    a.SQL.Add("SELECT * FROM Orders");
    b.SQL.Add("SELECT * FROM Orders ORDER BY OrderID DESC");
    a.Open();
    b.Open();
    EXPECT_EQ(a.RecordCount(), 830);
    b.Last();
    EXPECT_EQ(b.RecordCount(), 830);
    std::weak_ptr<AdoDatabase> copy = c.Database();
    a.Close();
    b.Close();
    c.Close();
    EXPECT_FALSE(copy.expired());
    d.Close();
    EXPECT_TRUE(copy.expired()) << "the copy is dropped with its last user";
  }
  EXPECT_EQ(adotest::Bytes(path), before);
}

}  // namespace

// Access files (Jet 3, Jet 4, ACE) read through the query layer.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLocale>

#include <sqlite3.h>

#include <chrono>
#include <future>

#include "AdoDatabase.h"
#include "AdoTestData.h"
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Joins the fixture folder and a file name; the SKIP_WITHOUT_FIXTURES guard in each test decides
// whether that folder is used at all.
std::string Fixture(const std::string& name) { return testenv::FixturesDir() + "/" + name; }

// Opens a fresh query on its own connection string for each call and returns its RecordCount, so
// no state is carried between the parameterised cases.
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

// Each TableCount in the instantiation below runs as a separate test, named by its index, with its
// file, table and expected row count.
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
  // The table name holds a non-ASCII letter; a count of zero or more only proves that the name was
  // found and the query opened.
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
    // Qt replaces invalid UTF-8 sequences when decoding, so the round trip gives back the same
    // bytes only when the name was valid UTF-8 to begin with.
    EXPECT_TRUE(QString::fromUtf8(name.c_str()).toUtf8().toStdString() == name) << name;
    // Any byte of 0x80 or above means the name is not plain ASCII; without one the UTF-8 check
    // above would pass trivially.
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
  // Rows 2 and 3 are checked only by range (1000–1899 and 1–999), so a wrong century shows up
  // without relying on exact values.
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
  // Row 4 holds the escape text backslash-r-backslash-n as literal characters, unlike the real
  // line break of row 5.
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
    // FieldByNumber counts from 1 while Fields counts from 0, so both must give the same field
    // object.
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
  // The fixture bytes are copied first so that the final comparison can catch any write to the
  // file.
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
    // Two connections to one path share a single imported database object while either is open.
    EXPECT_EQ(c.Database(), d.Database()) << "one import per file while in use";
    TADOQuery a, b;
    a.SetConnection(&c);
    // b opens by connection string rather than through c, yet still reaches the same 830 rows.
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
    // c is closed but d still holds the database, so the copy must outlive it; only closing d
    // frees it.
    EXPECT_FALSE(copy.expired());
    d.Close();
    EXPECT_TRUE(copy.expired()) << "the copy is dropped with its last user";
  }
  EXPECT_EQ(adotest::Bytes(path), before);
}

// A thread with handles of its own reads a SQLite file while the shared handle is busy
// (its lock held, as during a long statement of another thread); an Access file keeps
// its one shared copy there.
TEST(AccessFiles, AThreadWithItsOwnHandlesReadsBesideTheSharedHandle) {
  SKIP_WITHOUT_FIXTURES();
  const std::string path = testenv::MakeDir("own-handles") + "/month.db";
  adotest::MakeSqlite(path, {"CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1), (2), (3)"});
  auto shared = AdoDatabase::OpenFile(path);
  auto access = AdoDatabase::OpenFile(Fixture("nwind.mdb"));
  // Holding the shared handle's mutex blocks any statement on it, so a reader that fell back to
  // the shared handle would stall until the 10-s wait below runs out.
  sqlite3_mutex_enter(sqlite3_db_mutex(shared->Handle()));
  auto reading = std::async(std::launch::async, [&] {
    // While this object lives, OpenFile gives this thread its own handle for a SQLite path, yet
    // returns the one shared copy for an Access file.
    const AdoDatabase::OwnHandles own;
    auto mine = AdoDatabase::OpenFile(path);
    EXPECT_NE(mine, shared);
    EXPECT_EQ(AdoDatabase::OpenFile(path), mine) << "one handle per file in the scope";
    EXPECT_EQ(AdoDatabase::OpenFile(Fixture("nwind.mdb")), access);
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(path));
    q.SQL.Add("SELECT count(*) AS n FROM t");
    q.Open();
    return q.FieldByName("n")->AsInteger();
  });
  const bool ended = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The mutex is released before the assertion, because a failed ASSERT would return early and the
  // future's destructor would block on a reader still waiting for the lock.
  sqlite3_mutex_leave(sqlite3_db_mutex(shared->Handle()));
  ASSERT_TRUE(ended) << "the reading waited for the shared handle";
  EXPECT_EQ(reading.get(), 3);
  // Once the scope object is gone, the same path resolves to the shared handle again.
  EXPECT_EQ(AdoDatabase::OpenFile(path), shared) << "outside the scope the handle is shared";
}

}  // namespace

// Every table of an imported file, exactly: its CREATE statement, then each value's
// storage class and bytes (a real by its 8 bytes), hashed. The import may get faster;
// what it writes stays the same.
namespace {

// Tables are visited in sqlite_master rowid order and rows in rowid order, so the digest depends
// only on what the import wrote and the order it wrote it.
std::string ImportDigest(const std::string& file) {
  auto db = AdoDatabase::OpenFile(Fixture(file));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<std::pair<std::string, std::string>> tables;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db->Handle(), "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1, &s,
                     nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  sqlite3_finalize(s);
  for (const auto& [name, sql] : tables) {
    // size()+1 includes the string's terminating NUL, which separates one CREATE statement from
    // whatever is hashed after it.
    hash.addData(QByteArrayView(sql.data(), static_cast<qsizetype>(sql.size() + 1)));
    std::string quoted = "\"";
    // Inner double quotes are doubled; the closing quote is appended in the SELECT text below.
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    sqlite3_prepare_v2(db->Handle(), ("SELECT * FROM " + quoted + "\" ORDER BY rowid").c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        // The storage-class number as one digit comes before each value, so that, for example, an
        // integer and the same text are told apart.
        const char type = static_cast<char>('0' + sqlite3_column_type(s, i));
        hash.addData(QByteArrayView(&type, 1));
        // A real is hashed as its 8 raw bytes in the machine's byte order rather than as text, so
        // every bit of its value counts.
        if (sqlite3_column_type(s, i) == SQLITE_FLOAT) {
          double d = sqlite3_column_double(s, i);
          hash.addData(QByteArrayView(reinterpret_cast<const char*>(&d), 8));
        } else {
          // The type was read before this call converts the value; for NULL the pointer is null
          // and n is 0, which hashes as no bytes.
          const void* p = sqlite3_column_blob(s, i);
          int n = sqlite3_column_bytes(s, i);
          hash.addData(QByteArrayView(static_cast<const char*>(p), n));
          // The 4-byte length after each value keeps neighbouring values from running together:
          // "ab","c" and "a","bc" give different digests.
          hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), 4));
        }
      }
    }
    sqlite3_finalize(s);
  }
  return hash.result().toHex().toStdString();
}

}  // namespace

// Any change in schema text, value types, bytes or row order of an import changes its digest and
// fails this test.
TEST(AccessFiles, ImportedDatabasesStayByteForByteTheSame) {
  SKIP_WITHOUT_FIXTURES();
  const std::pair<const char*, const char*> digests[] = {
      {"nwind.mdb", "cafcd080165aeb60c1e2d9d74bde5bc793a2eaec081b5a4876319fa102d7261c"},
      {"DateTestDatabase.mdb", "659075594d9f64eb323156c85d46ab43d3864c3b1c1ae8fcd2d95b1762a8c20d"},
      {"ASampleDatabase.accdb", "3be43e72ff389190b9c15cfa2d0e145ed592271ca27d6553ab94c6700342a58a"},
  };
  for (const auto& [file, digest] : digests) EXPECT_EQ(ImportDigest(file), digest) << file;
}

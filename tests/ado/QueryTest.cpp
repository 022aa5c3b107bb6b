// Statements, parameters, navigation and the grid-model view of a query.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "AdoTestData.h"
#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Seven Jobs rows whose names hold quotes, percent signs, a NULL, non-ASCII letters and
// quote-laden text. Submitted is not in insert order, so sorted by it the second insert
// (o'brien.k) comes first, and Pages then reads 1, 3, 2, 4, 5, 6, 7.
class PeopleDb : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testenv::MakeDir("people") + "/people.db";
    adotest::MakeSqlite(path_, {
        "CREATE TABLE Jobs (Submitted DATETIME, pUserName VARCHAR(255) COLLATE NOCASE, Pages INTEGER, "
        "Cost REAL, Flag BOOLEAN)",
        "INSERT INTO Jobs VALUES ('2026-03-02 08:00:00', 'O''Brien', 3, 0.5, 1)",
        "INSERT INTO Jobs VALUES ('2026-03-01 09:30:00', 'o''brien.k', 1, 0.25, 0)",
        "INSERT INTO Jobs VALUES ('2026-03-03 10:00:00', '50% off', 2, 1.5, 0)",
        "INSERT INTO Jobs VALUES ('2026-03-04 11:00:00', '50 percent', 4, 2, 1)",
        "INSERT INTO Jobs VALUES ('2026-03-05 12:00:00', NULL, 5, NULL, NULL)",
        "INSERT INTO Jobs VALUES ('2026-03-06 13:00:00', 'Jürgen Müller', 6, 3.25, 0)",
        "INSERT INTO Jobs VALUES ('2026-03-07 14:00:00', 'x'' OR ''1''=''1', 7, 0, 0)",
    });
  }

  // Clears SQL before adding, so the same query can be prepared again for another statement.
  void Prepare(TADOQuery& q, const std::string& sql) {
    q.SetConnectionString(adotest::ConnectionFor(path_));
    q.SetLockType(ltReadOnly);
    q.SQL.Clear();
    q.SQL.Add(sql);
  }

  // Walks from First until Eof, so the query is left at its end.
  std::vector<std::string> Users(TADOQuery& q) {
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName("pUserName")->AsString());
    return out;
  }

  std::string path_;
};

TEST_F(PeopleDb, ParametersHoldingQuotesAndPercentSelectTheirRows) {
  struct Case {
    std::string sql;
    std::string value;
    std::vector<std::string> users;
  };
  // The cases expect LIKE to ignore ASCII case, so O'Brien% matches both O'Brien and o'brien.k,
  // with o'brien.k first by Submitted. The = comparison with o'brien finds O'Brien through the
  // column's NOCASE collation.
  std::vector<Case> cases = {
      {"SELECT * FROM Jobs WHERE (pUserName LIKE ?) ORDER BY Submitted ASC", "O'Brien%", {"o'brien.k", "O'Brien"}},
      {"SELECT * FROM Jobs WHERE (pUserName = ?) ORDER BY Submitted ASC", "o'brien", {"O'Brien"}},
      // "%" in the value is a wildcard, as in Access: "50%" matches both
      {"SELECT * FROM Jobs WHERE (pUserName LIKE ?) ORDER BY Submitted ASC", "50%", {"50% off", "50 percent"}},
      {"SELECT * FROM Jobs WHERE (pUserName = ?) ORDER BY Submitted ASC", "50% off", {"50% off"}},
      // a value that would change the statement if it were pasted into it
      {"SELECT * FROM Jobs WHERE (pUserName = ?) ORDER BY Submitted ASC", "x' OR '1'='1", {"x' OR '1'='1"}},
      {"SELECT * FROM Jobs WHERE (pUserName LIKE ?) ORDER BY Submitted ASC", "' OR 1=1 --%", {}},
      {"SELECT * FROM Jobs WHERE (pUserName LIKE ?) ORDER BY Submitted ASC", "jürgen%", {"Jürgen Müller"}},
      {"SELECT * FROM Jobs WHERE (pUserName = ?) ORDER BY Submitted ASC", "JÜRGEN MÜLLER", {"Jürgen Müller"}},
  };
  // The quote-laden values must act as plain values: x' OR '1'='1 matches only its own row, and '
  // OR 1=1 --% matches none. The last case expects = to match the upper-case umlaut spelling,
  // although SQLite's NOCASE folds only ASCII letters.
  for (const auto& c : cases) {
    TADOQuery q;
    Prepare(q, c.sql);
    // Each statement holds exactly one ? placeholder.
    ASSERT_EQ(q.Parameters.Count(), 1) << c.sql;
    q.Parameters.Items(0)->SetValue(c.value);
    q.Open();
    EXPECT_EQ(Users(q), c.users) << c.sql << " with " << c.value;
    // RecordCount must agree with the number of rows walked.
    EXPECT_EQ(q.RecordCount(), static_cast<int>(c.users.size()));
  }
}

TEST_F(PeopleDb, NamedAndPositionalParameters) {
  TADOQuery q;
  Prepare(q, "SELECT * FROM Jobs WHERE pUserName LIKE :who AND Pages >= ? AND (pUserName LIKE :WHO OR Pages < 0) "
             "AND Note IS NULL");
  // The first text names a Note column that Jobs lacks, but it is replaced before any Open and
  // never runs. The two lines below form the statement that does.
  q.SQL.Clear();
  q.SQL.Add("SELECT * FROM Jobs WHERE pUserName LIKE :who AND Pages >= ?");
  // ':not' and '?' sit inside string literals, so they add no parameters.
  q.SQL.Add("AND (pUserName LIKE :WHO OR Pages < 0) AND ':not' <> '?'");
  ASSERT_EQ(q.Parameters.Count(), 2);  // :who (twice, any case) and one "?"
  // The named parameter keeps the spelling of its first use, and the positional one has an empty
  // name.
  EXPECT_EQ(q.Parameters.Items(0)->Name, "who");
  EXPECT_EQ(q.Parameters.Items(1)->Name, "");
  EXPECT_THROW(q.Open(), Exception) << "a parameter without a value";
  // Lookup by name ignores case. With o'% and Pages >= 2, o'brien.k (1 page) drops out and only
  // O'Brien (3 pages) remains.
  q.Parameters.ParamByName("WHO")->SetValue("o'%");
  q.Parameters.Items(1)->SetValue(2);
  q.Open();
  EXPECT_EQ(Users(q), std::vector<std::string>{"O'Brien"});
  // An unknown name, and index 5 when there are two parameters, both throw instead of returning
  // nothing.
  EXPECT_THROW(q.Parameters.ParamByName("nobody"), Exception);
  EXPECT_THROW(q.Parameters.Items(5), Exception);
}

TEST_F(PeopleDb, NavigationAndRecordCounts) {
  TADOQuery q;
  // Before Open there is no cursor, so moving or counting throws.
  EXPECT_THROW(q.First(), Exception);
  EXPECT_THROW(q.RecordCount(), Exception);
  Prepare(q, "SELECT * FROM Jobs ORDER BY Submitted ASC");
  q.Open();
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 7);
  // RecNo counts from 1, and Bof holds on the first row right after Open.
  EXPECT_EQ(q.RecNo(), 1);
  EXPECT_TRUE(q.Bof());
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("pUserName")->AsString(), "o'brien.k");  // the earliest
  // Last sets Eof straight away while staying on row 7.
  q.Last();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 7);
  EXPECT_EQ(q.RecordCount(), 7);
  EXPECT_EQ(q.FieldByName("Pages")->AsInteger(), 7);
  q.Prior();
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.RecNo(), 6);
  q.Next();
  q.Next();  // past the last: stays on it and reports the end
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 7);
  q.First();
  // Six Next calls reach row 7 and the seventh sets Eof, so steps ends at 7. The cap of 100 only
  // stops a loop that never reaches Eof.
  int steps = 0;
  while (!q.Eof() && steps < 100) {
    q.Next();
    ++steps;
  }
  EXPECT_EQ(steps, 7);
  // Row 5 in Submitted order is the all-NULL row. Its nulls read as empty text and 0.0, and
  // display as empty text.
  q.SetRecNo(5);
  EXPECT_EQ(q.FieldByName("Pages")->AsInteger(), 5);
  EXPECT_TRUE(q.FieldByName("Cost")->IsNull());
  EXPECT_TRUE(q.FieldByName("pUserName")->IsNull());
  EXPECT_EQ(q.FieldByName("pUserName")->AsString(), "");
  EXPECT_EQ(q.FieldByName("Cost")->AsFloat(), 0.0);
  EXPECT_EQ(q.FieldByName("Flag")->DisplayText(), "");
  // RecNo 8 is past the seven rows. FieldByNumber counts from 1, so 0 throws while 3 is Pages, and
  // FindField ignores case.
  EXPECT_THROW(q.SetRecNo(8), Exception);
  EXPECT_THROW(q.FieldByName("NoSuchField"), Exception);
  EXPECT_THROW(q.FieldByNumber(0), Exception);
  EXPECT_EQ(q.FindField("PAGES"), q.FieldByNumber(3));
  q.Close();
  EXPECT_FALSE(q.Active());
  // After Close, moving and saving both throw.
  EXPECT_THROW(q.Next(), Exception);
  EXPECT_THROW(q.SaveToFile(testenv::Root() + "/closed.xml"), Exception);
}

TEST_F(PeopleDb, AnEmptyResultHasNullFields) {
  TADOQuery q;
  Prepare(q, "SELECT * FROM Jobs WHERE Pages > 100");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.Eof());
  // With no rows, RecNo is 0, and Last and First leave Eof set.
  EXPECT_EQ(q.RecNo(), 0);
  q.Last();
  q.First();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.FieldByNumber(1)->IsNull());
  // Field 1 is Submitted. A null date reads as day 0.0 of the OLE Automation scheme, whose
  // calendar date the checks below spell out.
  EXPECT_EQ(q.FieldByNumber(1)->AsDateTime().Value, 0.0);
  SYSTEMTIME st = q.FieldByNumber(1)->AsDateTime().ToSystemTime();
  EXPECT_EQ(st.wYear, 1899);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 30);
}

TEST_F(PeopleDb, DisplayTexts) {
  TADOQuery q;
  // The literal 'o''brien' is o'brien, which under NOCASE matches only O'Brien: Flag 1, 3 pages,
  // cost 0.5.
  Prepare(q, "SELECT * FROM Jobs WHERE pUserName = 'o''brien'");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("Flag")->DisplayText(), "True");
  EXPECT_EQ(q.FieldByName("Flag")->AsString(), "True");
  EXPECT_EQ(q.FieldByName("Pages")->DisplayText(), "3");
  // The decimal point follows the current locale, so the expected 0.5 is built from QLocale rather
  // than written out.
  EXPECT_EQ(q.FieldByName("Cost")->DisplayText(), "0" + QLocale().decimalPoint().toStdString() + "5");
  TDateTime when = q.FieldByName("Submitted")->AsDateTime();
  QDateTime expected(QDate(2026, 3, 2), QTime(8, 0));
  EXPECT_EQ(when.ToQDateTime(), expected);
  std::string shown = q.FieldByName("Submitted")->DisplayText();
  // rfind(..., 0) == 0 checks that the text starts with the locale's short date. The time part
  // only has to contain the hour 8.
  EXPECT_EQ(shown.rfind(QLocale().toString(QDate(2026, 3, 2), QLocale::ShortFormat).toStdString(), 0), 0u) << shown;
  EXPECT_NE(shown.find("8"), std::string::npos) << shown;
  EXPECT_EQ(when.IsoText('T'), "2026-03-02T08:00:00");
  // Text that is not a number throws when read as an integer.
  EXPECT_THROW(q.FieldByName("pUserName")->AsInteger(), Exception);
}

TEST_F(PeopleDb, GridModelReadsAnyRowWithoutMovingAndFollowsSignals) {
  TADOQuery q;
  QSignalSpy opened(&q, &TADOQuery::opened);
  QSignalSpy closed(&q, &TADOQuery::closed);
  QSignalSpy moved(&q, &TADOQuery::currentRowChanged);
  Prepare(q, "SELECT * FROM Jobs ORDER BY Submitted ASC");
  q.Open();
  EXPECT_EQ(opened.count(), 1);
  q.Last();
  ASSERT_GE(moved.count(), 1);
  // currentRowChanged carries a 0-based row, so Last on seven rows reports 6 while RecNo reports
  // 7.
  EXPECT_EQ(moved.last().at(0).toInt(), 6);
  // DisplayTextAt and ValueAt take a 0-based row and column. (0, 1) is the first row's pUserName,
  // and (2, 2) is the third row's Pages, which is 2.
  EXPECT_EQ(q.DisplayTextAt(0, 1), "o'brien.k");
  EXPECT_EQ(std::get<int64_t>(q.ValueAt(2, 2)), 2);
  EXPECT_EQ(q.CurrentRow(), 6) << "reading other rows leaves the current one";
  EXPECT_EQ(q.FieldByName("Pages")->AsInteger(), 7);
  // Row 7 is one past the last 0-based row.
  EXPECT_THROW(q.ValueAt(7, 0), Exception);
  q.SQL.Clear();  // a new text closes the query
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(q.Active());
}

TEST_F(PeopleDb, DistinctAndAggregatesRunAsAccessWritesThem) {
  TADOQuery q;
  Prepare(q, "SELECT DISTINCT pUserName FROM Jobs WHERE (pUserName LIKE ?)");
  q.Parameters.Items(0)->SetValue("O'BRIEN%");
  q.Open();
  // O'BRIEN% matches both spellings, and DISTINCT keeps them as two rows.
  EXPECT_EQ(q.RecordCount(), 2);
  // Bracketed names and aliases are expected to run as written.
  Prepare(q, "SELECT Sum([Pages]*[Pages]) AS [s_tp], Sum(Cost) AS s_cost FROM Jobs WHERE (pUserName LIKE ?)");
  q.Parameters.Items(0)->SetValue("zzz%");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_TRUE(q.FieldByName("s_tp")->IsNull()) << "a sum over no rows is null";
  EXPECT_EQ(q.FieldByName("s_tp")->AsInteger(), 0);
  EXPECT_EQ(q.FieldByName("s_cost")->AsFloat(), 0.0);
  // Flag=1 holds O'Brien with 3 pages and 50 percent with 4, so the sum of squares is 9 + 16 = 25.
  Prepare(q, "SELECT Sum(Pages*Pages) AS summa FROM Jobs WHERE (Flag=1)");
  q.Open();
  EXPECT_EQ(q.FieldByName("summa")->AsInteger(), 9 + 16);
}

// The console's statements on a generated month, against a count with the sqlite3 API.
class GeneratedMonth : public ::testing::Test {
 protected:
  // Writes one generated month of 3000 jobs and 300 blocked ones, once for the whole suite. The
  // path lives in a heap string created here and deleted in TearDownTestSuite.
  static void SetUpTestSuite() {
    path_ = new std::string(testenv::MakeDir("month") + "/2026-02.db");
    DemoMonthOptions o;
    o.year = 2026;
    o.month = 2;
    o.jobs = 3000;
    o.blocked = 300;
    o.users = 25;
    o.printers = 6;
    o.seed = 11;
    DemoMonthGenerator::Write(o, *path_);
  }
  static void TearDownTestSuite() { delete path_; }

  // Reads the first column of the first row through the sqlite3 API on a read-only handle, giving
  // -1 when the statement yields no row. The result is an independent figure for the query's
  // results to be checked against.
  static int64_t Direct(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path_->c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
  }

  static std::string* path_;
};
std::string* GeneratedMonth::path_ = nullptr;

TEST_F(GeneratedMonth, JobStatementsOpenCountAndMoveToTheLastRecord) {
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(*path_));
    q.SQL.Add(std::string("SELECT * FROM ") + table + " ORDER BY Submitted ASC");
    q.Open();
    EXPECT_EQ(q.RecordCount(), Direct(std::string("SELECT count(*) FROM ") + table));
    EXPECT_EQ(q.FieldCount(), 49);
    q.Last();
    // After Last, RecNo equals the count, so the cursor has reached the final row.
    EXPECT_EQ(q.RecNo(), q.RecordCount());
    std::string last = q.FieldByName("Submitted")->AsDateTime().IsoText(' ');
    std::string first = q.DisplayTextAt(0, 0);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(last.substr(0, 7), "2026-02");
    // ordered oldest first
    std::string prev;
    // Column 0 is read as a string on every 97th row and must not decrease. prev starts empty,
    // which sorts before any text.
    for (int r = 0; r < q.RecordCount(); r += 97) {
      std::string s = std::get<std::string>(q.ValueAt(r, 0));
      EXPECT_LE(prev, s);
      prev = s;
    }
  }
}

TEST_F(GeneratedMonth, TotalsStatementsMatchADirectCount) {
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(*path_));
  // Each statement closes and clears the query first, so one query runs them all in turn.
  auto run = [&](const std::string& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
  };
  run("SELECT DISTINCT pUserName FROM PrintedDocuments");
  EXPECT_EQ(q.RecordCount(), Direct("SELECT count(*) FROM (SELECT DISTINCT pUserName FROM PrintedDocuments)"));
  run("SELECT DISTINCT pPrinterName FROM PrintedDocuments");
  EXPECT_EQ(q.RecordCount(), Direct("SELECT count(*) FROM (SELECT DISTINCT pPrinterName FROM PrintedDocuments)"));
  run("SELECT Sum([TotalPages]*[dmCopies]) AS [s_tp], Sum(Cost) AS s_cost FROM PrintedDocuments");
  EXPECT_EQ(q.FieldByName("s_tp")->AsInteger(), Direct("SELECT sum(TotalPages*dmCopies) FROM PrintedDocuments"));
  EXPECT_GT(q.FieldByName("s_cost")->AsFloat(), 0);
  run("SELECT * FROM PrintedDocuments WHERE (dmColor='COLOR')");
  EXPECT_EQ(q.RecordCount(), Direct("SELECT count(*) FROM PrintedDocuments WHERE dmColor='COLOR'"));
  // A lower-case colour literal must match the same rows as the upper-case one; both are counted
  // with dmColor='COLOR'.
  run("SELECT * FROM PrintedDocuments WHERE (dmColor='color')");
  EXPECT_EQ(q.RecordCount(), Direct("SELECT count(*) FROM PrintedDocuments WHERE dmColor='COLOR'"));
  run("SELECT Sum(TotalPages*dmCopies) AS summa FROM PrintedDocuments WHERE (dmColor='COLOR')");
  EXPECT_EQ(q.FieldByName("summa")->AsInteger(),
            Direct("SELECT sum(TotalPages*dmCopies) FROM PrintedDocuments WHERE dmColor='COLOR'"));
}

TEST_F(GeneratedMonth, UserAndPrinterFilterAsTheConsoleBindsIt) {
  // The suite's own counts and seed (25 users, 6 printers, seed 11) are passed here. The check
  // expected > 0 below confirms that the chosen names select rows.
  std::string user = DemoMonthGenerator::UserNames(25, 11).front();
  std::string printer = DemoMonthGenerator::PrinterNames(6, 11).front();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(*path_));
  q.SQL.Add("SELECT * FROM PrintedDocuments WHERE (pUserName = ? AND pPrinterName LIKE ?) ORDER BY Submitted ASC");
  q.Parameters.Items(0)->SetValue(user);
  // The printer filter is the first six characters plus %, a prefix LIKE. The direct count below
  // matches the same prefix with substr.
  q.Parameters.Items(1)->SetValue(printer.substr(0, 6) + "%");
  q.Open();
  int64_t expected = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path_->c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM PrintedDocuments WHERE pUserName = ?1 AND substr(pPrinterName,1,6) = ?2",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, printer.substr(0, 6).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    expected = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  EXPECT_GT(expected, 0);
  EXPECT_EQ(q.RecordCount(), expected);
}

}  // namespace

// A statement sorted by one column reads the ids in stored order when the rows lie in
// that order and sorts otherwise; either way the rows come as SQLite's sort gives them.
TEST(SortedStatements, StoredOrderIsTakenOnlyWhenItIsTheSortOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> values;  // SQL literals, in stored order
    const char* collation;
  };
  // The cases cover ties, one row out of place, SQLite's type order of NULL before numbers before
  // text, a value breaking that order after a text, NOCASE against BINARY, and letters beyond
  // ASCII.
  const Case cases[] = {
      {"in order with ties", {"'2026-03-01 08:00:00'", "'2026-03-01 08:00:00'", "'2026-03-02 00:00:00'"}, "BINARY"},
      {"last row early", {"'2026-03-01 08:00:00'", "'2026-03-03 00:00:00'", "'2026-03-02 00:00:00'"}, "BINARY"},
      {"nulls first, numbers, then texts", {"NULL", "NULL", "-1", "2.5", "3", "'0x'", "'a'"}, "BINARY"},
      {"a null after a text", {"'a'", "NULL"}, "BINARY"},
      {"a number after a text", {"'x'", "1"}, "BINARY"},
      {"case ignored", {"'apple'", "'Banana'", "'cherry'"}, "NOCASE"},
      {"case counted", {"'apple'", "'Banana'", "'cherry'"}, "BINARY"},
      {"letters beyond ASCII", {"'Zebra'", "'Äpfel'", "'äpfel2'"}, "NOCASE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testenv::MakeDir("sorted") + "/sorted.db";
    // Every case reuses one path, and CREATE TABLE would fail on the previous case's table, so the
    // file is removed first.
    std::remove(path.c_str());
    std::vector<std::string> sql = {std::string("CREATE TABLE Jobs (Submitted DATETIME COLLATE ") + c.collation +
                                    ", Id INTEGER)"};
    for (size_t i = 0; i < c.values.size(); ++i)
      sql.push_back("INSERT INTO Jobs VALUES (" + std::string(c.values[i]) + ", " + std::to_string(i) + ")");
    adotest::MakeSqlite(path, sql);

    // SQLite itself gives the expected ORDER BY result through quote(). The query's values,
    // formatted the same way, must come in exactly that order.
    std::vector<std::string> want;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT quote(Submitted) FROM Jobs ORDER BY Submitted ASC", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) want.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);

    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(path));
    q.SQL.Add("SELECT * FROM Jobs ORDER BY Submitted ASC");
    q.Open();
    std::vector<std::string> got;
    for (q.First(); !q.Eof(); q.Next()) {
      // Each stored type is written as quote() writes it: NULL bare, text in single quotes,
      // integers and doubles as numbers.
      const TFieldValue v = q.FieldByName("Submitted")->Value();
      if (std::holds_alternative<std::monostate>(v))
        got.push_back("NULL");
      else if (auto* t = std::get_if<std::string>(&v))
        got.push_back("'" + *t + "'");
      else if (auto* n = std::get_if<int64_t>(&v))
        got.push_back(std::to_string(*n));
      else
        got.push_back(QString::number(std::get<double>(v)).toStdString());
    }
    EXPECT_EQ(got, want);
  }
}

// A table large enough to be read in row-id ranges side by side: the rows come in the
// sort order whether the stored order holds, breaks inside a range, or breaks where one
// range ends and the next begins (the halves swapped: wherever the ranges split, one of
// them or a boundary sees the drop), with a filter too.
TEST(SortedStatements, LargeTablesReadInRangesKeepTheSortOrder) {
  constexpr int kRows = 300000, kHalf = kRows / 2;
  struct Case {
    const char* name;
    const char* key;  // SQL for Submitted of row i
    const char* statement;
    std::function<std::vector<int>()> want;  // the Id column in result order
  };
  auto ids = [](int from, int to, int every = 1) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
      if (i % every == 0) v.push_back(i);
    return v;
  };
  // Keys are zero-padded to seven digits, so text order equals numeric order. Row 200000 gets
  // 0000000 and moves to the front. Adding 300000 to rows 1..150000 gives 0300001..0450000, which
  // sort after 0150001..0300000.
  const Case cases[] = {
      {"in order", "printf('%07d', i)", "SELECT * FROM Jobs ORDER BY Submitted ASC", [&] { return ids(1, kRows); }},
      {"one row early", "CASE WHEN i = 200000 THEN '0000000' ELSE printf('%07d', i) END",
       "SELECT * FROM Jobs ORDER BY Submitted ASC",
       [&] {
         std::vector<int> v = {200000};
         for (int i : ids(1, kRows))
           if (i != 200000) v.push_back(i);
         return v;
       }},
      {"halves swapped", "printf('%07d', CASE WHEN i <= 150000 THEN i + 300000 ELSE i END)",
       "SELECT * FROM Jobs ORDER BY Submitted ASC",
       [&] {
         std::vector<int> v = ids(kHalf + 1, kRows);
         for (int i : ids(1, kHalf)) v.push_back(i);
         return v;
       }},
      {"filtered", "printf('%07d', i)", "SELECT * FROM Jobs WHERE (Who = :w) ORDER BY Submitted ASC",
       [&] { return ids(1, kRows, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testenv::MakeDir("ranges") + "/ranges.db";
    std::remove(path.c_str());
    adotest::MakeSqlite(path, {"CREATE TABLE Jobs (Submitted DATETIME, Id INTEGER, Who VARCHAR(20) COLLATE NOCASE)",
                               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                                   std::to_string(kRows) + ") INSERT INTO Jobs SELECT " + c.key +
                                   ", i, CASE WHEN i % 3 = 0 THEN 'Anna' ELSE 'bob' END FROM c"});
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(path));
    q.SQL.Add(c.statement);
    // Only the filtered statement has :w, and FindParam gives null for the others. Who is 'Anna'
    // on every third row, so binding ANNA against the NOCASE column keeps Ids 3, 6, ..., 300000,
    // which is 100000 rows.
    if (TParameter* p = q.Parameters.FindParam("w")) p->SetValue(std::string("ANNA"));
    q.Open();
    const std::vector<int> want = c.want();
    ASSERT_EQ(q.RecordCount(), static_cast<int>(want.size()));
    // Every 499th row, and the rows around each quarter, where ranges meet.
    const int id = q.FieldByName("Id")->Index();
    std::vector<int> rows;
    for (int row = 0; row < q.RecordCount(); row += 499) rows.push_back(row);
    // Adds four rows around each quarter mark, clamped into range. With 300000 rows, the first
    // quarter checks 74998 to 75001, and the fourth clamps 300000 and 300001 to 299999.
    for (int quarter = 1; quarter <= 4; ++quarter)
      for (int d = -2; d <= 1; ++d) rows.push_back(std::clamp(q.RecordCount() * quarter / 4 + d, 0, q.RecordCount() - 1));
    for (int row : rows) {
      ASSERT_EQ(std::get<int64_t>(q.ValueAt(row, id)), want[static_cast<size_t>(row)]) << "row " << row;
    }
  }
}

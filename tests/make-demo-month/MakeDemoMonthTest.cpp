// The built make-demo-month program: its command line, its schema and its data.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QProcess>
#include <QString>

#include <set>

#include "DemoMonthGenerator.h"
#include "MonthSchema.h"
#include "TestEnv.h"

namespace {

// ToolRun: the exit code, -1 when the process did not exit normally, and everything written to
// standard error.
struct ToolRun {
  int exitCode;
  std::string errors;
};

ToolRun MakeDemoMonth(const QStringList& args) {
  QProcess p;
  p.start(QString::fromStdString(testenv::BinDir() + "/make-demo-month"), args);
  // Waits up to 30 s; a run that takes longer fails the test here.
  EXPECT_TRUE(p.waitForFinished(30000)) << "make-demo-month did not finish";
  // A crash reports -1, so it can never pass as exit code 0.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError().toStdString()};
}

// Every row of a query as text, with NULL shown as "<null>". A statement that fails to prepare
// records a test failure and gives no rows.
std::vector<std::vector<std::string>> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return out;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    out.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// The first column of the first row, or "" when the query gives none.
std::string One(const std::string& path, const std::string& sql) {
  auto rows = Rows(path, sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

TEST(MakeDemoMonth, WritesTheMonthWithTheSchemaAndTheCounts) {
  std::string dir = testenv::MakeDir("demo");
  std::string out = dir + "/Month_2026_01.db";
  ToolRun r = MakeDemoMonth({"--month", "2026-01", "--jobs", "2500", "--blocked", "300", "--users", "80", "--printers",
                         "12", "--seed", "9", "--out", QString::fromStdString(out)});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    auto cols = Rows(out, std::string("PRAGMA table_info(") + table + ")");
    ASSERT_EQ(cols.size(), 49u) << table;
    for (size_t i = 0; i < cols.size(); ++i) {
      EXPECT_EQ(cols[i][1], MonthSchema::Columns()[i].name) << table << " column " << i;
      std::string declared = MonthSchema::Columns()[i].declaredType;
      // The expected type is MonthSchema's declaration cut before any " COLLATE", e.g. "TEXT
      // COLLATE X" is compared as "TEXT".
      EXPECT_EQ(cols[i][2], declared.substr(0, declared.find(" COLLATE"))) << table << " column " << i;
    }
  }
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments"), "2500");
  EXPECT_EQ(One(out, "SELECT count(*) FROM BlockedDocuments"), "300");
  // With journal mode "delete" the rollback journal is removed after each transaction and no
  // write-ahead log is used.
  EXPECT_EQ(One(out, "PRAGMA journal_mode"), "delete");
  // dates of the month, ISO text, in submission order
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments WHERE Submitted NOT GLOB "
                     "'2026-01-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'"),
            "0");
  // Each row is joined to the next rowid; a count of 0 means no row was submitted before the one
  // in front of it.
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments a JOIN PrintedDocuments b ON b.rowid = a.rowid + 1 "
                     "WHERE b.Submitted < a.Submitted"),
            "0");
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmColor NOT IN ('COLOR', 'MONOCHROME')"), "0");
  EXPECT_NE(One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmColor = 'COLOR'"), "0");
  EXPECT_NE(One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmColor = 'MONOCHROME'"), "0");
  EXPECT_NE(One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmCopies > 1"), "0");
  // 'color' matching as many rows as 'COLOR' shows the column compares without case.
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmColor = 'color'"),
            One(out, "SELECT count(*) FROM PrintedDocuments WHERE dmColor = 'COLOR'"))
      << "texts compare without case";
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments WHERE typeof(TotalPages) <> 'integer' OR "
                     "typeof(dmCopies) <> 'integer' OR typeof(Cost) NOT IN ('real', 'integer') OR Cost < 0"),
            "0");
  // Rows with a NULL user and with a NULL printer must both occur.
  EXPECT_NE(One(out, "SELECT count(*) FROM PrintedDocuments WHERE pUserName IS NULL"), "0");
  EXPECT_NE(One(out, "SELECT count(*) FROM PrintedDocuments WHERE pPrinterName IS NULL"), "0");
  EXPECT_EQ(One(out, "SELECT count(*) FROM BlockedDocuments WHERE JobBlocked <> 1 OR JobBlockedReason = ''"), "0");
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments WHERE JobBlocked <> 0"), "0");
  // realistic names: a quote, letters beyond ASCII, printers with their place
  auto users = Rows(out, "SELECT DISTINCT pUserName FROM PrintedDocuments WHERE pUserName IS NOT NULL");
  bool quote = false, nonAscii = false;
  for (const auto& u : users) {
    quote |= u[0].find('\'') != std::string::npos;
    // Any byte of 0x80 or above belongs to a non-ASCII UTF-8 character.
    for (unsigned char c : u[0]) nonAscii |= c >= 0x80;
  }
  EXPECT_TRUE(quote);
  EXPECT_TRUE(nonAscii);
  // Over 40 and at most 80 distinct users from the 80 asked for.
  EXPECT_GT(users.size(), 40u);
  EXPECT_LE(users.size(), 80u);
  auto printers = Rows(out, "SELECT DISTINCT pPrinterName FROM PrintedDocuments WHERE pPrinterName IS NOT NULL");
  EXPECT_LE(printers.size(), 12u);
  for (const auto& p : printers) EXPECT_NE(p[0].find(" ("), std::string::npos) << p[0];
}

TEST(MakeDemoMonth, TheSameSeedGivesTheSameFile) {
  std::string dir = testenv::MakeDir("seeds");
  auto make = [&](const char* seed, const std::string& name) {
    ToolRun r = MakeDemoMonth({"--month", "2025-07", "--jobs", "700", "--seed", seed, "--out",
                           QString::fromStdString(dir + "/" + name)});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return testenv::ReadFile(dir + "/" + name);
  };
  // Seed 5 twice must give byte-identical files, and seed 6 a different one.
  std::string a = make("5", "a.db"), b = make("5", "b.db"), c = make("6", "c.db");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Without --blocked, 700 jobs give 70 blocked rows.
  EXPECT_EQ(One(dir + "/a.db", "SELECT count(*) FROM BlockedDocuments"), "70") << "a tenth blocked by default";
}

TEST(MakeDemoMonth, BadArgumentsWriteNothing) {
  std::string dir = testenv::MakeDir("bad-args");
  QString out = QString::fromStdString(dir + "/x.db");
  const std::vector<QStringList> bad = {
      {"--jobs", "10", "--out", out},                                  // no month
      {"--month", "2026-13", "--jobs", "10", "--out", out},            // no such month
      {"--month", "26-01", "--jobs", "10", "--out", out},
      {"--month", "2026-01", "--jobs", "ten", "--out", out},
      {"--month", "2026-01", "--jobs", "-3", "--out", out},
      {"--month", "2026-01", "--jobs", "10", "--users", "0", "--out", out},
      {"--month", "2026-01", "--jobs", "10"},                          // no output
      {"--month", "2026-01", "--jobs", "10", "--out", out, "--colour"},
      {"--month", "2026-01", "--jobs", "10", "--out", QString::fromStdString(dir + "/missing/x.db")},
  };
  // Each command line must fail with a message. Afterwards neither x.db nor x.db.partial may
  // exist.
  for (const auto& args : bad) {
    ToolRun r = MakeDemoMonth(args);
    EXPECT_NE(r.exitCode, 0) << args.join(' ').toStdString();
    EXPECT_FALSE(r.errors.empty()) << args.join(' ').toStdString();
  }
  EXPECT_NE(access((dir + "/x.db").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/x.db.partial").c_str(), F_OK), 0);
}

TEST(MakeDemoMonth, AnEmptyMonthHasBothTables) {
  std::string out = testenv::MakeDir("empty") + "/e.db";
  // With 0 jobs the file must still hold both tables.
  ToolRun r = MakeDemoMonth({"--month", "2024-02", "--jobs", "0", "--out", QString::fromStdString(out)});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(One(out, "SELECT count(*) FROM PrintedDocuments"), "0");
  EXPECT_EQ(One(out, "SELECT count(*) FROM BlockedDocuments"), "0");
}

}  // namespace

// Short names are made from the first letter of a first name that may be non-ASCII
// ("Ø.walker"): every name must stay valid UTF-8.
TEST(MakeDemoMonth, UserNamesAreValidUtf8) {
  for (uint64_t seed : {1u, 2u, 3u, 42u}) {
    for (const std::string& name : DemoMonthGenerator::UserNames(500, seed)) {
      // A malformed byte sequence decodes to the replacement character; the round trip back to
      // UTF-8 must also give the same bytes.
      QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
      EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << name;
      EXPECT_EQ(text.toStdString(), name);
    }
  }
}

// In the month that holds the present moment no job lies after it, in either table;
// a month already past keeps its jobs to its last day. The program takes the clock.
TEST(MakeDemoMonth, TheCurrentMonthEndsAtThePresentMoment) {
  const std::string dir = testenv::MakeDir("present");
  const QDateTime present(QDate(2026, 12, 16), QTime(10, 30, 0));
  // Case: the clock handed to the generator and the bounds the latest Submitted must lie between.
  // The lower bound shows jobs still reach near the end: the day before the present, or the last
  // days of a month already past.
  struct Case {
    const char* name;
    QDateTime now;
    const char* latestAtMost;
    const char* latestAfter;
  } cases[] = {
      {"current", present, "2026-12-16 10:30:00", "2026-12-15 00:00:00"},
      {"past", present.addMonths(1), "2026-12-31 23:59:59", "2026-12-28 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoMonthOptions options;
    options.year = 2026;
    options.month = 12;
    options.jobs = 3000;
    // The generator takes the clock from options.now, which fixes the present for this call.
    options.now = c.now.toSecsSinceEpoch();
    const std::string path = dir + "/" + c.name + ".db";
    DemoMonthGenerator::Write(options, path);
    for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
      const std::string latest = One(path, std::string("SELECT max(Submitted) FROM ") + table);
      // ISO text sorts in time order, so comparing strings compares moments.
      EXPECT_LE(latest, c.latestAtMost) << table;
      EXPECT_GT(latest, c.latestAfter) << table;
      EXPECT_GE(One(path, std::string("SELECT min(Submitted) FROM ") + table), "2026-12-01 00:00:00") << table;
    }
    EXPECT_EQ(One(path, "SELECT count(*) FROM PrintedDocuments"), "3000");
  }

  // The program itself runs with the real clock for the current month; its last job may not lie
  // after the moment the run ended.
  const QDateTime now = QDateTime::currentDateTime();
  const std::string path = dir + "/today.db";
  ToolRun r = MakeDemoMonth({"--month", now.toString(QStringLiteral("yyyy-MM")), "--jobs", "2000", "--out",
                             QString::fromStdString(path)});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_LE(One(path, "SELECT max(Submitted) FROM PrintedDocuments"),
            after.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
}

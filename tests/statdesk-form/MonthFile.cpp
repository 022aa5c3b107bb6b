/*
 * Builds and reads SQLite month files for tests. Create makes PrintedDocuments and
 * BlockedDocuments tables from JobColumns::All(). AddJobs fills one table with jobs, often from
 * MixedJobs. Count and the helpers below it total or tally those rows. Each call opens and closes
 * its own connection through Db, so nothing is shared between calls but the file. Create must come
 * first, and whether it adds Cost decides what AddJobs writes in its eighth column.
 */
#include "MonthFile.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "JobColumns.h"

namespace monthfile {
namespace {

// Wraps one connection. Without create, a missing file makes the constructor throw.
struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& path, bool create = false) {
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("can't open " + path);
  }
  ~Db() { sqlite3_close(db); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    // The message is SQLite-owned, so it is copied and freed before throwing; "?" stands in when
    // none is given.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + message);
    }
  }
};

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(Db& db, const std::string& sql) {
    // A failed prepare throws with the connection's message, so the destructor only ever finalizes
    // a prepared statement.
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.db));
  }
  ~Stmt() { sqlite3_finalize(st); }
};

// Any field starting with 'p' (pUserName, pPrinterName and so on) is text, as are the named
// fields.
bool IsText(const std::string& field) {
  return field == "Submitted" || field[0] == 'p' || field == "dmDeviceName" || field == "dmColor" ||
         field == "dmFormName" || field == "JobBlockedReason";
}

}  // namespace

std::string FileName(int year, int month) {
  char name[32];
  // Year and month are zero-padded, so month 3 gives "03".
  std::snprintf(name, sizeof name, "Tallivex-%04d-%02d.db", year, month);
  return name;
}

void Create(const std::string& path, bool withCost) {
  // Removes any earlier file so each test starts from empty tables.
  std::filesystem::remove(path);
  Db db(path, true);
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    std::string sql = std::string("CREATE TABLE ") + table + " (";
    for (const JobColumn& c : JobColumns::All()) {
      const std::string field = c.Field;
      if (field == "Cost" && !withCost) continue;
      // The comma goes before every column with nonzero Index, so the Index 0 column opens the
      // list without one.
      if (c.Index) sql += ", ";
      // Cost is REAL, text fields compare case-insensitively, and every other column is INTEGER.
      sql += field + (field == "Cost" ? " REAL" : IsText(field) ? " TEXT COLLATE NOCASE" : " INTEGER");
    }
    db.Exec(sql + ")");
  }
}

void AddJobs(const std::string& path, const std::string& table, const std::vector<TestJob>& jobs) {
  Db db(path);
  // All inserts share one transaction. If a step throws before COMMIT, closing the connection
  // discards them.
  db.Exec("BEGIN");
  bool hasCost = false;
  {
    // Checks for a Cost column, since Create may have left it out.
    Stmt info(db, "SELECT COUNT(*) FROM pragma_table_info('" + table + "') WHERE name = 'Cost'");
    hasCost = sqlite3_step(info.st) == SQLITE_ROW && sqlite3_column_int(info.st, 0) > 0;
  }
  // Without Cost, the eighth placeholder fills JobBlocked, still bound from j.Cost below.
  Stmt st(db, "INSERT INTO " + table + " (Submitted, pUserName, pDocument, pPrinterName, TotalPages, dmCopies, dmColor, " +
                  (hasCost ? "Cost" : "JobBlocked") +
                  ", JobId, pMachineName, JobBlockedReason, Size) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  // JobId restarts at 1 on each call, so a second call on the same table repeats ids.
  int id = 1;
  for (const TestJob& j : jobs) {
    // Reset lets the one prepared statement run again for each job.
    sqlite3_reset(st.st);
    sqlite3_bind_text(st.st, 1, j.Submitted.c_str(), -1, SQLITE_TRANSIENT);
    // NullName marks a job whose user is stored as SQL NULL rather than text.
    if (j.User == NullName) sqlite3_bind_null(st.st, 2);
    else sqlite3_bind_text(st.st, 2, j.User.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.st, 3, j.Document.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.st, 4, j.Printer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st.st, 5, j.TotalPages);
    sqlite3_bind_int(st.st, 6, j.Copies);
    sqlite3_bind_text(st.st, 7, j.Colour ? "COLOR" : "MONOCHROME", -1, SQLITE_STATIC);
    sqlite3_bind_double(st.st, 8, j.Cost);
    sqlite3_bind_int(st.st, 9, id++);
    sqlite3_bind_text(st.st, 10, "\\\\WS-01", -1, SQLITE_STATIC);
    // Only the blocked table gets a reason; printed rows get an empty string.
    sqlite3_bind_text(st.st, 11, table == "BlockedDocuments" ? "Quota exceeded" : "", -1, SQLITE_STATIC);
    // Size is 1024 bytes per page, e.g. 5 pages gives 5120.
    sqlite3_bind_int(st.st, 12, 1024 * j.TotalPages);
    if (sqlite3_step(st.st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.db));
  }
  db.Exec("COMMIT");
}

std::vector<TestJob> MixedJobs(int year, int month, int count, unsigned seed) {
  static const char* users[] = {"alice", "bob", "carol", "dave", "erin"};
  static const char* printers[] = {"HP LaserJet 4", "HP Color 5500", "Canon iR", "Xerox Phaser"};
  // A fixed seed and a fixed order of rng() calls give the same jobs every run. Reordering the
  // draws changes them.
  std::mt19937 rng(seed);
  std::vector<TestJob> jobs;
  for (int i = 0; i < count; ++i) {
    TestJob j;
    char when[32];
    // Days run 1 to 28, so the date exists in every month.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", year, month, 1 + static_cast<int>(rng() % 28),
                  static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    j.Submitted = when;
    j.User = users[rng() % 5];
    j.Printer = printers[rng() % 4];
    j.Document = "Report " + std::to_string(i) + ".doc";
    j.TotalPages = 1 + static_cast<int>(rng() % 20);
    j.Copies = 1 + static_cast<int>(rng() % 3);
    // Roughly one job in three is colour. Cost runs 0.00 to 9.99 in steps of 0.01.
    j.Colour = rng() % 3 == 0;
    j.Cost = static_cast<double>(rng() % 1000) / 100.0;
    jobs.push_back(j);
  }
  return jobs;
}

TestTotals Count(const std::string& path, const std::string& table, const std::string& userPrefix,
                 const std::string& printerPrefix, const std::string& exactUser) {
  Db db(path);
  std::string where = " WHERE 1=1";
  // Numbered parameters keep each filter in its own slot whichever filters are present. LIKE
  // prefix matching ignores ASCII case.
  if (!userPrefix.empty()) where += " AND pUserName LIKE ?1 || '%'";
  if (!exactUser.empty()) where += " AND pUserName = ?3 COLLATE NOCASE";
  if (!printerPrefix.empty()) where += " AND pPrinterName LIKE ?2 || '%'";
  auto one = [&](const std::string& sql) -> std::pair<int64_t, double> {
    Stmt st(db, sql);
    if (!userPrefix.empty()) sqlite3_bind_text(st.st, 1, userPrefix.c_str(), -1, SQLITE_TRANSIENT);
    if (!printerPrefix.empty()) sqlite3_bind_text(st.st, 2, printerPrefix.c_str(), -1, SQLITE_TRANSIENT);
    if (!exactUser.empty()) sqlite3_bind_text(st.st, 3, exactUser.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.st) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db.db));
    return {sqlite3_column_int64(st.st, 0), sqlite3_column_double(st.st, 1)};
  };
  TestTotals t;
  // DISTINCT with NOCASE counts "Alice" and "alice" once. A NULL name still forms one row that
  // COUNT(*) counts.
  t.Users = one("SELECT COUNT(*), 0 FROM (SELECT DISTINCT pUserName COLLATE NOCASE FROM " + table + where + ")").first;
  t.Printers =
      one("SELECT COUNT(*), 0 FROM (SELECT DISTINCT pPrinterName COLLATE NOCASE FROM " + table + where + ")").first;
  t.Documents = one("SELECT COUNT(*), 0 FROM " + table + where).first;
  try {
    // Preparing fails on a table without Cost, which the catch turns into zero.
    t.Cost = one("SELECT 0, TOTAL(Cost) FROM " + table + where).second;
  } catch (const std::runtime_error&) {
    t.Cost = 0;  // a table without the column
  }
  // TOTAL returns a float read back as an integer, e.g. 3 pages × 2 copies plus 5 × 1 gives 11.
  t.Pages = one("SELECT TOTAL(TotalPages * dmCopies), 0 FROM " + table + where).first;
  // Colour totals reuse the same filters with one more condition.
  const std::string colour = where + " AND dmColor = 'COLOR'";
  t.ColourDocuments = one("SELECT COUNT(*), 0 FROM " + table + colour).first;
  t.ColourPages = one("SELECT TOTAL(TotalPages * dmCopies), 0 FROM " + table + colour).first;
  return t;
}

int64_t Rows(const std::string& path, const std::string& table) { return Count(path, table).Documents; }

int64_t DistinctNames(const std::string& path, const std::string& table, const std::string& column) {
  Db db(path);
  // NULL and the empty string each count as a distinct name here.
  Stmt st(db, "SELECT COUNT(*) FROM (SELECT DISTINCT " + column + " COLLATE NOCASE FROM " + table + ")");
  if (sqlite3_step(st.st) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db.db));
  return sqlite3_column_int64(st.st, 0);
}

int64_t ListedNames(const std::string& path, const std::string& table, const std::string& column) {
  Db db(path);
  // COUNT(DISTINCT) skips NULL, and the WHERE drops empty strings, so only real names are counted.
  Stmt st(db, "SELECT COUNT(DISTINCT " + column + " COLLATE NOCASE) FROM " + table + " WHERE " + column + " <> ''");
  if (sqlite3_step(st.st) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db.db));
  return sqlite3_column_int64(st.st, 0);
}

bool HasUnnamed(const std::string& path, const std::string& table, const std::string& column) {
  Db db(path);
  // True when at least one row has a NULL or empty name.
  Stmt st(db, "SELECT COUNT(*) FROM " + table + " WHERE " + column + " IS NULL OR " + column + " = ''");
  if (sqlite3_step(st.st) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db.db));
  return sqlite3_column_int64(st.st, 0) > 0;
}

}  // namespace monthfile

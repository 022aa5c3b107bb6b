/*
 * Builds SQLite test files from SQL statements, forms the read-mode connection string a query uses
 * to open a file, and reads a file's bytes for before-and-after comparisons.
 */
#include "AdoTestData.h"

#include <sqlite3.h>

#include <stdexcept>

#include "TestEnv.h"

namespace adotest {

void MakeSqlite(const std::string& path, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
  for (const auto& s : statements) {
    char* err = nullptr;
    // The first failing statement ends the run: the error text is freed and the database closed
    // before the throw.
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "";
      sqlite3_free(err);
      sqlite3_close(db);
      throw std::runtime_error(s + ": " + msg);
    }
  }
  sqlite3_close(db);
}

std::string ConnectionFor(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read;Persist Security Info=False";
}

std::string Bytes(const std::string& path) { return testenv::ReadFile(path); }

}  // namespace adotest

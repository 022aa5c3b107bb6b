#include "MonthRecordCounter.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "Exception.h"

namespace {

int64_t CountTable(sqlite3* db, const std::string& path, const char* table) {
  std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\"";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    throw Exception("Can't count " + std::string(table) + " in " + path + ": " + message + ".");
  }
  int64_t count = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    count = sqlite3_column_int64(stmt, 0);
  } else {
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    throw Exception("Can't count " + std::string(table) + " in " + path + ": " + message + ".");
  }
  sqlite3_finalize(stmt);
  return count;
}

int64_t CountFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw Exception("Can't open " + path + ": " + message + ".");
  }
  try {
    int64_t total = CountTable(db, path, "PrintedDocuments") + CountTable(db, path, "BlockedDocuments");
    sqlite3_close(db);
    return total;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

}  // namespace

int64_t MonthRecordCounter::Count(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Exception("Can't read " + path + ".");
  int64_t changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cache_.find(path);
    if (it != cache_.end() && it->second.size == st.st_size && it->second.changed == changed)
      return it->second.count;
  }
  int64_t count = CountFile(path);
  std::lock_guard<std::mutex> lock(mutex_);
  cache_[path] = Entry{static_cast<int64_t>(st.st_size), changed, count};
  return count;
}

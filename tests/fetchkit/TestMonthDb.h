// Test helper: a small SQLite month database with the two job tables, and a file of
// pseudo-random bytes of a given size.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <fcntl.h>
#include <vector>

namespace testdb {

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

// PrintedDocuments with `printed` rows and BlockedDocuments with `blocked` rows.
inline void MakeMonthDb(const std::string& path, int printed, int blocked) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
  Exec(db, "CREATE TABLE PrintedDocuments (ID INTEGER PRIMARY KEY, UserName TEXT, Submitted TEXT)");
  Exec(db, "CREATE TABLE BlockedDocuments (ID INTEGER PRIMARY KEY, UserName TEXT, Submitted TEXT)");
  Exec(db, "BEGIN");
  for (int i = 0; i < printed; ++i)
    Exec(db, "INSERT INTO PrintedDocuments (UserName, Submitted) VALUES ('u', '2026-12-01 10:00:00')");
  for (int i = 0; i < blocked; ++i)
    Exec(db, "INSERT INTO BlockedDocuments (UserName, Submitted) VALUES ('u', '2026-12-01 10:00:00')");
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (size_t i = 0; i < size; i += 4) {
    uint32_t v = gen();
    for (size_t k = 0; k < 4 && i + k < size; ++k) data[i + k] = static_cast<char>(v >> (8 * k));
  }
  return data;
}

}  // namespace testdb

/*
 * Reads every row of PrintedDocuments read-only and tallies only those whose Submitted text starts
 * with the month's "YYYY-MM-" prefix: jobs per day, per user and per printer, and distinct users
 * per day.
 */
#include "MonthCounts.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

MonthCounts CountMonth(const std::string& path, int year, int month) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-", year, month);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT Submitted, pUserName, pPrinterName FROM PrintedDocuments", -1, &st, nullptr);
  MonthCounts counts;
  std::map<int, std::set<std::string>> users;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [st](int c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    const std::string submitted = text(0);
    if (submitted.compare(0, 8, prefix) != 0) continue;
    // The two characters after the eight-character prefix are the day, so "…-07 …" counts on day
    // 7; std::stoi throws when they start with no digit.
    const int day = std::stoi(submitted.substr(8, 2));
    ++counts.JobsOnDay[day];
    users[day].insert(text(1));
    ++counts.JobsOfUser[text(1)][day];
    ++counts.JobsOfPrinter[text(2)][day];
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  // Distinct users per day are the sizes of the name sets, so a null user counts once, as "".
  for (const auto& [day, names] : users) counts.UsersOnDay[day] = static_cast<int>(names.size());
  return counts;
}

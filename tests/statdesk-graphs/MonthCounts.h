// Counts of a month file's printed jobs read with SQLite directly, apart from the
// console's own statements: jobs and distinct users per day, jobs per day of each
// printer and each user (a null name is the name "").
#pragma once

#include <map>
#include <set>
#include <string>

#include "SystemTime.h"

struct MonthCounts {
  std::map<int, int> JobsOnDay;
  std::map<int, int> UsersOnDay;
  std::map<std::string, std::map<int, int>> JobsOfPrinter;  // name -> day -> jobs
  std::map<std::string, std::map<int, int>> JobsOfUser;
  int Get(const std::map<int, int>& byDay, int day) const {
    auto it = byDay.find(day);
    return it == byDay.end() ? 0 : it->second;
  }
};

MonthCounts CountMonth(const std::string& path, int year, int month);

// A date as the console's calls take it (day 0: the whole month).
inline SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  return t;
}

// Counts of a month file's printed jobs read with SQLite directly, apart from the
// console's own statements: jobs and distinct users per day, jobs per day of each
// printer and each user (a null name is the name "").
#pragma once

#include <map>
#include <set>
#include <string>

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

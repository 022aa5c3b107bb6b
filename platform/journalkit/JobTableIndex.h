// Counts of one job table, built in one pass over it: jobs per day, distinct users per
// day, and jobs per day of every user and every printer. Names are keyed by their
// case-folded form (Access compares them without case); a null name and an empty name
// are the same name "". Days are the year, month and day of Submitted; a job whose
// Submitted is no date counts only for the whole table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AdoDatabase;

class JobTableIndex {
 public:
  // Exception when the table or its columns cannot be read.
  JobTableIndex(const std::shared_ptr<AdoDatabase>& database, const std::string& table);

  // dateKey: year * 10000 + month * 100 + day, or 0 for the whole table.
  int32_t Jobs(int dateKey) const;
  int32_t Users(int dateKey) const;
  int32_t JobsOfUser(const std::string& name, int dateKey) const;
  int32_t JobsOfPrinter(const std::string& name, int dateKey) const;
  // Names with jobs on the date (all names for 0), sorted ignoring case.
  std::vector<std::string> UserNames(int dateKey) const;
  std::vector<std::string> PrinterNames(int dateKey) const;

 private:
  struct Names {
    std::unordered_map<std::string, int> idOfFolded;
    std::vector<std::string> display;  // first spelling seen
    std::vector<int32_t> total;
    std::vector<std::unordered_map<int, int32_t>> byDate;
    int Intern(std::string_view name);
    int32_t Count(const std::string& name, int dateKey) const;
    std::vector<std::string> On(int dateKey) const;
  };

  int32_t jobs_ = 0;
  std::unordered_map<int, int32_t> jobsByDate_;
  std::unordered_map<int, int32_t> usersByDate_;
  Names users_;
  Names printers_;
};

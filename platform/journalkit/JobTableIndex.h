// Counts of one job table, built in one pass over it: jobs per day, distinct users per
// day, and jobs per day of every user and every printer. Names are keyed by their
// case-folded form (Access compares them without case); a null name and an empty name
// are the same name "". Days are the year, month and day of Submitted; a job whose
// Submitted is no date counts only for the whole table. Indexes built over row-id
// ranges of one table side by side merge into the index of the whole table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AdoDatabase;
class AdoRowValues;

class JobTableIndex {
 public:
  // Reads the table in one pass; Exception when the table or its columns cannot be read.
  JobTableIndex(const std::shared_ptr<AdoDatabase>& database, const std::string& table);
  // An empty index of the database copy with that identity, filled by Add: for a caller
  // that scans the table anyway.
  explicit JobTableIndex(std::string identity) : identity_(std::move(identity)) {}

  // Counts one job; the values are user name, printer name and Submitted, from first.
  void Add(const AdoRowValues& row, int first = 0);
  // Adds the jobs of an index over rows that come after this one's (the next row-id
  // range of the same table): it answers then as one index built over both in one pass
  // (a name keeps the spelling it was first seen with).
  void Merge(const JobTableIndex& later);
  // The identity of the database copy the index was built from (AdoDatabase::Identity).
  const std::string& Identity() const { return identity_; }

  // dateKey: year * 10000 + month * 100 + day, or 0 for the whole table.
  int32_t Jobs(int dateKey) const;
  int32_t Users(int dateKey) const;
  int32_t JobsOfUser(const std::string& name, int dateKey) const;
  int32_t JobsOfPrinter(const std::string& name, int dateKey) const;
  // Names with jobs on the date (all names for 0), sorted ignoring case.
  std::vector<std::string> UserNames(int dateKey) const;
  std::vector<std::string> PrinterNames(int dateKey) const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  struct Names {
    std::unordered_map<std::string, int> idOfFolded;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> idOfSpelling;  // saves folding every row
    std::vector<std::string> display;  // first spelling seen
    std::vector<int32_t> total;
    std::vector<std::vector<int32_t>> byDay;  // jobs of a name by day number (see DayOf)
    int Intern(std::string_view name);
    // Counts a job of the name on the day; true when it is the name's first that day.
    bool Count(int id, int day);
    int32_t On(size_t id, int day) const;
    // Adds the names and counts of later, whose day numbers map to these by dayMap;
    // firstOfDay is called for each name and day that had no job here before.
    void Merge(const Names& later, const std::vector<int>& dayMap, const std::function<void(int day)>& firstOfDay);
  };
  // Days are numbered in the order they first appear; -1 for a day without jobs.
  int DayOf(int dateKey) const;
  int32_t CountOf(const Names& names, const std::string& name, int dateKey) const;
  std::vector<std::string> NamesOn(const Names& names, int dateKey) const;

  std::string identity_;
  int32_t jobs_ = 0;
  std::unordered_map<int, int> dayOfDate_;
  int lastDate_ = 0, lastDay_ = -1;  // jobs come mostly in date order
  std::vector<int32_t> jobsByDay_;
  std::vector<int32_t> usersByDay_;
  Names users_;
  Names printers_;
};

// Counts the jobs of a month database: the rows of "PrintedDocuments" plus those of
// "BlockedDocuments". Results, failures included, are kept per file and reused while
// the file's size and change time stay the same, so a client asking every few seconds
// costs one stat.
// Counted through platform/ado (SQLite files as they are, Access files through
// libmdb). Safe to use from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class MonthRecordCounter {
 public:
  // Raises Exception when the file can't be opened or lacks a table (again, without
  // trying, until the file changes).
  int64_t Count(const std::string& path);

 private:
  struct Entry {
    int64_t size = -1;
    int64_t changed = 0;
    int64_t count = 0;
    std::string error;  // why the file could not be counted; empty when counted
  };
  std::mutex mutex_;       // guards cache_
  std::mutex countMutex_;  // one file counted at a time
  std::map<std::string, Entry> cache_;
};

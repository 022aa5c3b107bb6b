// Reading a large SQLite table in row-id ranges side by side: the ranges that split
// it, and a run of readings over them on a few threads, the caller's on the caller's
// database and each other on a handle of its own (AdoDatabase::OwnHandles). Each thread
// takes the next range not yet taken, so a thread that the machine holds back leaves
// its share to the others. A range whose thread cannot open the same copy of the file
// is read on the caller's database after the others, so every range is read once.
// Small tables, Access copies and tables without row ids get no ranges: their callers
// read them whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AdoDatabase;

class AdoRowIdRanges {
 public:
  using Range = std::pair<int64_t, int64_t>;  // first and last row id, both inside

  // Ranges of at least rowsPerRange row ids that together cover the table, in row-id
  // order, at most `most`; none when that makes fewer than two.
  static std::vector<Range> Of(const AdoDatabase& database, const std::string& table, int most,
                               int64_t rowsPerRange);

  // "rowid >= FIRST AND rowid <= LAST"
  static std::string Condition(const Range& range);

  // The processors this process may run on.
  static int Workers();

  // Calls read(i, db) for every i below count on up to `threads` threads (the caller's
  // among them), side by side as above, and waits for all. read returns false (or
  // throws Exception) when its range could not be read there; a range that fails on a
  // handle of its own is read again on the caller's database. True when every range
  // was read.
  using Read = std::function<bool(size_t, const std::shared_ptr<AdoDatabase>&)>;
  static bool ReadSideBySide(const std::shared_ptr<AdoDatabase>& database, size_t count, int threads,
                             const Read& read);
};

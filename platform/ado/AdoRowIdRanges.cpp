/*
 * Splits a SQLite table's row-id span into contiguous ranges and runs a read callback over a
 * number of ranges on several threads at once. Of reads the lowest and highest rowid and divides
 * the span between them into equal steps, with the last range ending exactly at the highest.
 * Condition turns one range into WHERE text. ReadSideBySide shares an atomic counter between the
 * caller's thread and helper threads, each helper reading on its own handle to the same file.
 * Ranges that fail on a helper's handle are collected under a mutex and read again on the caller's
 * database once every helper has finished.
 */
#include "AdoRowIdRanges.h"

#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "AdoDatabase.h"
#include "Exception.h"

namespace {

// Owns one prepared statement and finalizes it on every way out of its scope, including the early
// return in the bound lambda.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

}  // namespace

int AdoRowIdRanges::Workers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the CPUs in this process's affinity mask, which may be fewer than the machine has. The
  // hardware count is used only when the mask cannot be read, and the result is never below 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<AdoRowIdRanges::Range> AdoRowIdRanges::Of(const AdoDatabase& database, const std::string& table, int most,
                                                      int64_t rowsPerRange) {
  std::vector<Range> ranges;
  // A rowsPerRange below 1 gives no ranges, which also keeps the division below from dividing by
  // zero.
  if (database.FileKind() != AdoDatabase::Kind::SQLite || rowsPerRange < 1) return ranges;
  sqlite3* db = database.Handle();
  // Each alone, as SQLite looks min() and max() up in the tree only one at a time.
  auto bound = [&](const char* aggregate, int64_t* value) {
    Stmt stmt;
    // A failed prepare or step gives no ranges, and so does a NULL result, which is what min or
    // max return on an empty table.
    if (sqlite3_prepare_v2(db, ("SELECT " + std::string(aggregate) + "(rowid) FROM " + table).c_str(), -1, &stmt.s,
                           nullptr) != SQLITE_OK ||
        sqlite3_step(stmt.s) != SQLITE_ROW || sqlite3_column_type(stmt.s, 0) == SQLITE_NULL)
      return false;
    *value = sqlite3_column_int64(stmt.s, 0);
    return true;
  };
  int64_t low = 0, high = 0;
  if (!bound("min", &low) || !bound("max", &high)) return ranges;
  // The subtraction is done unsigned, so high minus low cannot overflow even when the row ids run
  // from negative to positive.
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  // Example: low 1, high 1,000,000, rowsPerRange 100,000, most 8: the span 999,999 divided by
  // 100,000 gives 9, which is capped to 8. A `most` below 1 counts as 1, which leads to no ranges.
  const int64_t count = static_cast<int64_t>(
      std::min<uint64_t>(span / static_cast<uint64_t>(rowsPerRange), static_cast<uint64_t>(std::max(1, most))));
  // A single range would give no reading side by side, so the caller reads the table whole.
  if (count < 2) return ranges;
  // The +1 makes count steps cover all span+1 ids. In the example the step is 999,999 / 8 + 1 =
  // 125,000, so the ranges are 1–125,000, then 125,001–250,000, and so on.
  const uint64_t step = span / static_cast<uint64_t>(count) + 1;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t from = static_cast<int64_t>(static_cast<uint64_t>(low) + step * static_cast<uint64_t>(i));
    // The last range takes high itself, so rounding in step never carries a range past the highest
    // row id.
    const int64_t to = i + 1 == count ? high : from + static_cast<int64_t>(step) - 1;
    ranges.emplace_back(from, to);
  }
  return ranges;
}

std::string AdoRowIdRanges::Condition(const Range& range) {
  // Both bounds are inclusive, matching Range.
  return "rowid >= " + std::to_string(range.first) + " AND rowid <= " + std::to_string(range.second);
}

bool AdoRowIdRanges::ReadSideBySide(const std::shared_ptr<AdoDatabase>& database, size_t count, int threads,
                                    const Read& read) {
  // An Exception from read counts as a failed range. Exceptions of other types are not caught
  // here.
  auto attempt = [&](size_t i, const std::shared_ptr<AdoDatabase>& db) {
    try {
      return read(i, db);
    } catch (const Exception&) {
      return false;
    }
  };
  std::atomic<size_t> next{0};
  std::mutex failedMutex;
  std::vector<size_t> failed;  // ranges to read again on the caller's database
  // Takes ranges until none is left; on a handle of its own, a failed one is kept for later.
  auto take = [&](const std::shared_ptr<AdoDatabase>& db, bool own) {
    bool ok = true;
    // next++ is atomic, so each index goes to exactly one thread. A thread stops once the counter
    // has passed count.
    for (size_t i; (i = next++) < count;) {
      if (attempt(i, db)) continue;
      // The caller's database gets no later retry, so a failure there goes straight into the
      // result.
      if (!own) {
        ok = false;
        continue;
      }
      std::lock_guard<std::mutex> lock(failedMutex);
      failed.push_back(i);
    }
    return ok;
  };
  // Path and identity are copied out first, so helpers compare the file they open with the file as
  // it was when this call began.
  const std::string path = database->Path(), identity = database->Identity();
  std::vector<std::future<void>> helpers;
  // The caller's thread counts as one of `threads`, so there is one helper fewer. Example: count
  // 10 and threads 4 give 3 helpers; count 0 gives none.
  const size_t helperCount = std::min<size_t>(count, static_cast<size_t>(std::max(1, threads))) - (count > 0 ? 1 : 0);
  for (size_t h = 0; h < helperCount; ++h)
    helpers.push_back(std::async(std::launch::async, [&] {
      std::shared_ptr<AdoDatabase> mine;
      try {
        const AdoDatabase::OwnHandles own;
        mine = AdoDatabase::OpenFile(path);
        // If the file at the path is no longer the same one, the helper takes no ranges and leaves
        // them to the other threads.
        if (mine->Identity() != identity) mine.reset();  // the file changed meanwhile
        if (mine) {
          take(mine, true);
          return;
        }
      } catch (const Exception&) {
      }
      // Without a handle of its own this thread leaves its share to the caller's.
    }));
  // The caller's thread takes ranges as well, including any share that a helper without a handle
  // never took.
  bool ok = take(database, false);
  // get() waits for each helper, so failed is read only after every writer has stopped, and no
  // lock is needed here.
  for (auto& h : helpers) h.get();
  // attempt is called before the && test, so every failed range is retried even after an earlier
  // retry has failed. ok then ends false if any retry failed.
  for (size_t i : failed) ok = attempt(i, database) && ok;
  return ok;
}

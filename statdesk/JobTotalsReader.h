// The totals of one job table ("PrintedDocuments" or "BlockedDocuments") over the jobs
// that a statistics filter selects (see JobTotals), with the distinct user and printer
// names in two lists.
//
// The six totals are read in one pass over the selected rows: one statement computes
// the counts and sums and hands the names of every row to the name lists (in the order
// and spelling that SELECT DISTINCT gives). A large SQLite table is read so in row-id
// ranges side by side, each on a handle of its own (AdoRowIdRanges): the counts and
// sums of the ranges add up, their names and name indexes merge in row-id order, so the
// result is the one pass's over the whole table. When that statement cannot run (a
// table without Cost, a missing table, a damaged file) the totals are read step by step
// with six statements on the query, as the log reports them: each step closes the
// query, puts its statement in as one line, binds the filter's names and opens it; a
// step that fails is logged (its prefix followed directly by the message) and skipped:
// its outputs keep what they had, a name list what was appended.
// On entry cost is set to 0 and both lists are emptied; the query is closed at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdoRowIdRanges.h"
#include "CDynamicStringsArray.h"
#include "JobTotals.h"
#include "JobTotalsAhead.h"  // the same reading on a thread of its own
#include "StatisticsFilter.h"

class AdoDatabase;
class JobTableIndex;
class TADOQuery;

class JobTotalsReader {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // The row-id ranges the pass reads a table in, on up to eight threads; none for a
  // table read whole.
  static std::vector<AdoRowIdRanges::Range> Ranges(const AdoDatabase& database, const std::string& table);
  static int Threads();

  // Reads the totals on query over the database that connectionString names. With
  // index given and no condition, the pass also builds the table's name index
  // (per-day counts, see JobTableIndex) and hands it back; it stays empty otherwise.
  static void Read(TADOQuery* query, const std::string& connectionString, const std::string& table,
                   const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                   CDynamicStringsArray& printerNames, const LogLine& log,
                   std::unique_ptr<JobTableIndex>* index = nullptr);

  // Puts a statement into the query as one line and binds the filter's names.
  static void SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter);

 private:
  static bool ReadInOnePass(const std::string& connectionString, const std::string& table,
                            const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                            CDynamicStringsArray& printerNames, std::unique_ptr<JobTableIndex>* index);
};

// The totals of one job table ("PrintedDocuments" or "BlockedDocuments") over the jobs
// that a statistics filter selects: distinct users (into a name list), distinct
// printers (into a name list), documents, pages and cost, colour documents, colour
// pages. A colour job has dmColor "COLOR"; the pages of a job are TotalPages times
// dmCopies; a sum over no rows reads as 0.
//
// The six totals are read in one pass over the selected rows: one statement computes
// the counts and sums and hands the names of every row to the name lists (in the order
// and spelling that SELECT DISTINCT gives). When that statement cannot run (a table
// without Cost, a missing table, a damaged file) the totals are read step by step with
// six statements on the query, as the log reports them: each step closes the query,
// puts its statement in as one line, binds the filter's names and opens it; a step that
// fails is logged (its prefix followed directly by the message) and skipped: its
// outputs keep what they had, a name list what was appended.
// On entry cost is set to 0 and both lists are emptied; the query is closed at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CDynamicStringsArray.h"
#include "StatisticsFilter.h"

class JobTableIndex;
class TADOQuery;

struct JobTotals {
  int32_t Users = 0;
  int32_t Printers = 0;
  int32_t Documents = 0;
  int32_t Pages = 0;
  int32_t ColorDocuments = 0;
  int32_t ColorPages = 0;
  float Cost = 0;  // single precision, as the cost total is kept
  bool operator==(const JobTotals&) const = default;
};

class JobTotalsReader {
 public:
  using LogLine = std::function<void(const std::string&)>;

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
  static bool ReadInOnePass(TADOQuery* query, const std::string& connectionString, const std::string& table,
                            const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                            CDynamicStringsArray& printerNames, std::unique_ptr<JobTableIndex>* index);
};

// The totals of one table read on a thread of its own, through database handles of its
// own, while the caller goes on with other statements on the same file (the job grids).
// The reading starts from the preset totals given; a step that fails keeps its preset
// as in Read.
class JobTotalsAhead {
 public:
  JobTotalsAhead(std::string connectionString, std::string table, StatisticsFilter condition, bool wantIndex,
                 const JobTotals& preset = {});
  ~JobTotalsAhead();  // waits for the reading
  JobTotalsAhead(const JobTotalsAhead&) = delete;
  JobTotalsAhead& operator=(const JobTotalsAhead&) = delete;

  // Whether this reading stands for Read with these arguments (and is not taken yet).
  bool Answers(const std::string& connectionString, const std::string& table, const StatisticsFilter& condition,
               bool wantIndex) const;
  // Waits for the reading and gives what Read would have given from the preset in
  // totals, writing the log lines that the reading wrote, in order; the index when one
  // was asked for and built. False, with nothing changed, when a step failed and the
  // preset differs from the one the reading started from: the caller reads itself then.
  // Once only.
  bool Take(JobTotals& totals, CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
            const JobTotalsReader::LogLine& log, std::unique_ptr<JobTableIndex>* index);

 private:
  struct Result {
    JobTotals totals;
    CDynamicStringsArray userNames, printerNames;
    std::vector<std::string> logLines;  // one for every step that failed
    std::unique_ptr<JobTableIndex> index;
  };
  std::string connectionString_, table_;
  StatisticsFilter condition_;
  bool wantIndex_;
  JobTotals preset_;
  std::future<std::unique_ptr<Result>> result_;
};

// The totals of one table read on a thread of its own, through database handles of its
// own, while the caller goes on with other statements on the same file (the job grids).
// The reading is JobTotalsReader::Read from the preset totals given; a step that fails
// keeps its preset as there.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CDynamicStringsArray.h"
#include "JobTotals.h"
#include "StatisticsFilter.h"

class JobTableIndex;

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
            const std::function<void(const std::string&)>& log, std::unique_ptr<JobTableIndex>* index);

 private:
  struct Result;
  std::string connectionString_, table_;
  StatisticsFilter condition_;
  bool wantIndex_;
  JobTotals preset_;
  std::future<std::unique_ptr<Result>> result_;
};

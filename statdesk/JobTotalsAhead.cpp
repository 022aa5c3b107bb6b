/*
 * Runs JobTotalsReader::Read on a std::async thread started in the constructor, into a private
 * Result that holds the totals, both name lists, the log lines and the optional index. Answers
 * matches a later request against the stored arguments, and Take, called once, collects the Result
 * through the future.
 */
#include "JobTotalsAhead.h"

#include "AdoDatabase.h"
#include "JobTableIndex.h"
#include "JobTotalsReader.h"
#include "TADOQuery.h"

struct JobTotalsAhead::Result {
  JobTotals totals;
  CDynamicStringsArray userNames, printerNames;
  std::vector<std::string> logLines;  // one for every step that failed
  std::unique_ptr<JobTableIndex> index;
};

JobTotalsAhead::JobTotalsAhead(std::string connectionString, std::string table, StatisticsFilter condition,
                               bool wantIndex, const JobTotals& preset)
    : connectionString_(std::move(connectionString)),
      table_(std::move(table)),
      condition_(std::move(condition)),
      wantIndex_(wantIndex),
      preset_(preset) {
  result_ = std::async(std::launch::async, [this] {
    auto r = std::make_unique<Result>();
    r->totals = preset_;
    // Held for the whole Read, so this thread's statements run on database handles of its own.
    const AdoDatabase::OwnHandles own;
    TADOQuery query;
    query.SetLockType(ltReadOnly);
    JobTotalsReader::Read(&query, connectionString_, table_, condition_, r->totals, r->userNames, r->printerNames,
                          [&](const std::string& line) { r->logLines.push_back(line); },
                          wantIndex_ ? &r->index : nullptr);
    return r;
  });
}

JobTotalsAhead::~JobTotalsAhead() {
  // The lambda reads the members through this, so the wait comes before any member is destroyed.
  if (result_.valid()) result_.wait();
}

bool JobTotalsAhead::Answers(const std::string& connectionString, const std::string& table,
                             const StatisticsFilter& condition, bool wantIndex) const {
  return result_.valid() && connectionString == connectionString_ && table == table_ && wantIndex == wantIndex_ &&
         condition == condition_;
}

bool JobTotalsAhead::Take(JobTotals& totals, CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
                          const std::function<void(const std::string&)>& log, std::unique_ptr<JobTableIndex>* index) {
  // get() leaves the future invalid, so Answers is false afterwards and Take cannot run again.
  std::unique_ptr<Result> r = result_.get();
  // Every step that ran well wrote its outputs; only a failed one leaves a preset showing.
  if (!r->logLines.empty() && totals != preset_) return false;
  if (log)
    for (const std::string& line : r->logLines) log(line);
  totals = r->totals;
  userNames = std::move(r->userNames);
  printerNames = std::move(r->printerNames);
  if (index) *index = std::move(r->index);
  return true;
}

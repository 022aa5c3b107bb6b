// The totals of one job table ("PrintedDocuments" or "BlockedDocuments") over the jobs
// that a statistics filter selects, read with six statements on one query: distinct
// users (into a name list), distinct printers (into a name list), documents, pages and
// cost, colour documents, colour pages. A colour job has dmColor "COLOR"; the pages of
// a job are TotalPages times dmCopies; a sum over no rows reads as 0.
//
// Each step closes the query, puts its statement in as one line, binds the filter's
// names and opens it. A step that fails is logged (its prefix followed directly by the
// message) and skipped: its outputs keep what they had, a name list what was appended.
// On entry cost is set to 0 and both lists are emptied; the query is closed at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CDynamicStringsArray.h"
#include "StatisticsFilter.h"

class TADOQuery;

struct JobTotals {
  int32_t Users = 0;
  int32_t Printers = 0;
  int32_t Documents = 0;
  int32_t Pages = 0;
  int32_t ColorDocuments = 0;
  int32_t ColorPages = 0;
  float Cost = 0;  // single precision, as the cost total is kept
};

class JobTotalsReader {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // Runs the six steps on query over the database that connectionString names.
  static void Read(TADOQuery* query, const std::string& connectionString, const std::string& table,
                   const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                   CDynamicStringsArray& printerNames, const LogLine& log);

  // Puts a statement into the query as one line and binds the filter's names.
  static void SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter);
};

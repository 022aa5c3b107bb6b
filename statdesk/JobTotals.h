// The totals of one job table over the jobs that a statistics filter selects, as the
// totals panel shows them: distinct users and printers, documents, pages (TotalPages
// times dmCopies), colour documents and colour pages (dmColor "COLOR"), and the cost.
#pragma once

#include <cstdint>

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

// Month databases for the console's tests, written and counted with SQLite directly:
// the two job tables with their 49 columns, jobs added in batches, and totals counted
// by SQL of this file's own, independent of the console's statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestJob {
  std::string Submitted;  // "YYYY-MM-DD HH:MM:SS"
  std::string User;       // "\x01" stands for a null name
  std::string Document;
  std::string Printer;
  int TotalPages = 1;
  int Copies = 1;
  bool Colour = false;
  double Cost = 0;
};

struct TestTotals {
  int64_t Users = 0, Printers = 0, Documents = 0, Pages = 0, ColourDocuments = 0, ColourPages = 0;
  double Cost = 0;
};

namespace monthfile {

inline const std::string NullName = "\x01";

// Creates the file with both tables (replacing any file there); withCost = false
// leaves out the "Cost" column.
void Create(const std::string& path, bool withCost = true);
void AddJobs(const std::string& path, const std::string& table, const std::vector<TestJob>& jobs);

// A reproducible mix of jobs in the month: users, printers, colour and mono, costs.
std::vector<TestJob> MixedJobs(int year, int month, int count, unsigned seed);

// Totals of the table; userPrefix / printerPrefix narrow as LIKE 'prefix%' when given,
// exactUser as = when given.
TestTotals Count(const std::string& path, const std::string& table, const std::string& userPrefix = {},
                 const std::string& printerPrefix = {}, const std::string& exactUser = {});
int64_t Rows(const std::string& path, const std::string& table);
// Distinct user (or printer) names of the table, nulls and case duplicates as one.
int64_t DistinctNames(const std::string& path, const std::string& table, const std::string& column);

// Names the filter lists offer: distinct, non-empty, case ignored.
int64_t ListedNames(const std::string& path, const std::string& table, const std::string& column);
// Whether some job of the table has no name (null or empty) in the column.
bool HasUnnamed(const std::string& path, const std::string& table, const std::string& column);

// "Tallivex-YYYY-MM.db"
std::string FileName(int year, int month);

}  // namespace monthfile

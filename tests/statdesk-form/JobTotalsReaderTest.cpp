// The totals of one table read straight from a generated month, checked against SQL
// counts of the test's own.
#include <gtest/gtest.h>

#include <vector>

#include "DemoMonthGenerator.h"
#include "JobTotalsReader.h"
#include "MonthFile.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

void Expect(const JobTotals& got, const TestTotals& want) {
  EXPECT_EQ(got.Users, want.Users);
  EXPECT_EQ(got.Printers, want.Printers);
  EXPECT_EQ(got.Documents, want.Documents);
  EXPECT_EQ(got.Pages, want.Pages);
  EXPECT_EQ(got.ColorDocuments, want.ColourDocuments);
  EXPECT_EQ(got.ColorPages, want.ColourPages);
  EXPECT_EQ(got.Cost, static_cast<float>(want.Cost));
}

}  // namespace

TEST(JobTotalsReader, TotalsOfGeneratedMonthWithAndWithoutFilter) {
  const std::string path = testenv::MakeDir("month") + "/" + monthfile::FileName(2026, 3);
  DemoMonthOptions options;
  options.year = 2026;
  options.month = 3;
  options.jobs = 3000;
  options.blocked = 300;
  options.seed = 11;
  DemoMonthGenerator::Write(options, path);
  const std::string connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read";

  TADOQuery query;
  std::vector<std::string> log;
  auto logLine = [&log](const std::string& line) { log.push_back(line); };
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    SCOPED_TRACE(table);
    JobTotals totals;
    CDynamicStringsArray users, printers;
    users.AddItem("left over");
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build("", ""), totals, users, printers, logLine);
    Expect(totals, monthfile::Count(path, table));
    EXPECT_EQ(users.Count, totals.Users);
    EXPECT_FALSE(query.Active());

    // A user prefix with a quote, then an exact user with a printer prefix.
    const std::vector<std::string> names = DemoMonthGenerator::UserNames(options.users, options.seed);
    std::string quoted;
    for (const std::string& n : names)
      if (n.find('\'') != std::string::npos) quoted = n;
    ASSERT_FALSE(quoted.empty());
    const std::string prefix = quoted.substr(0, quoted.find('\'') + 1);
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build(prefix, ""), totals, users, printers,
                          logLine);
    Expect(totals, monthfile::Count(path, table, prefix));
    EXPECT_GT(totals.Documents, 0);
    const std::string printer = DemoMonthGenerator::PrinterNames(options.printers, options.seed).front().substr(0, 3);
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build(quoted, printer), totals, users, printers,
                          logLine);
    Expect(totals, monthfile::Count(path, table, {}, printer, quoted));
  }
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST(JobTotalsReader, FailingStepKeepsItsOutputsAndLogsItsPrefix) {
  const std::string path = testenv::MakeDir("month") + "/no-cost.db";
  monthfile::Create(path, false);
  monthfile::AddJobs(path, "PrintedDocuments", monthfile::MixedJobs(2026, 3, 50, 2));
  TADOQuery query;
  std::vector<std::string> log;
  JobTotals totals;
  totals.Pages = 77;  // preset by the caller; the failing step leaves it
  CDynamicStringsArray users, printers;
  JobTotalsReader::Read(&query, "Data Source=" + path, "PrintedDocuments", StatisticsFilter::Build("", ""), totals, users,
                        printers, [&log](const std::string& line) { log.push_back(line); });
  const TestTotals want = monthfile::Count(path, "PrintedDocuments");
  EXPECT_EQ(totals.Pages, 77);
  EXPECT_EQ(totals.Cost, 0.0f);
  EXPECT_EQ(totals.Documents, 50);
  EXPECT_EQ(totals.ColorPages, want.ColourPages);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("CDataBaseUtils::sdGetDBTotals[Pages & costs]:", 0), 0u);
  EXPECT_GT(log[0].size(), std::string("CDataBaseUtils::sdGetDBTotals[Pages & costs]:").size());

  // A missing table: every step fails, every output keeps its value.
  log.clear();
  JobTotalsReader::Read(&query, "Data Source=" + path, "BlockedDocumentsX", StatisticsFilter::Build("a", ""), totals,
                        users, printers, [&log](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(totals.Documents, 50);
  EXPECT_EQ(users.Count, 0);
}

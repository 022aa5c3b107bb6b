// The totals of one table read straight from a generated month, checked against SQL
// counts of the test's own.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "DemoMonthGenerator.h"
#include "AdoDatabase.h"
#include "JobTableIndex.h"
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

// Read ahead on a thread of its own, the totals, lists, index and log lines are what
// Read gives; after a failed step the preset decides whether they still answer.
TEST(JobTotalsReader, ReadAheadGivesWhatReadGives) {
  const std::string path = testenv::MakeDir("month") + "/" + monthfile::FileName(2026, 4);
  DemoMonthGenerator::Write({.year = 2026, .month = 4, .jobs = 2000, .blocked = 200, .seed = 5}, path);
  const std::string connection = "Data Source=" + path;
  std::vector<std::string> log;
  auto logLine = [&log](const std::string& line) { log.push_back(line); };
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    SCOPED_TRACE(table);
    JobTotalsAhead ahead(connection, table, StatisticsFilter(), true);
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter::Build("a", ""), true));
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter(), false));
    ASSERT_TRUE(ahead.Answers(connection, table, StatisticsFilter(), true));
    JobTotals totals;
    CDynamicStringsArray users, printers;
    std::unique_ptr<JobTableIndex> index;
    ASSERT_TRUE(ahead.Take(totals, users, printers, logLine, &index));
    Expect(totals, monthfile::Count(path, table));
    EXPECT_EQ(users.Count, totals.Users);
    EXPECT_EQ(printers.Count, totals.Printers);
    ASSERT_TRUE(index);
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter(), true)) << "taken once";
  }
  EXPECT_TRUE(log.empty());

  const std::string noCost = testenv::MakeDir("month") + "/no-cost.db";
  monthfile::Create(noCost, false);
  monthfile::AddJobs(noCost, "PrintedDocuments", monthfile::MixedJobs(2026, 4, 50, 2));
  JobTotals preset;
  preset.Pages = 77;
  {
    JobTotalsAhead ahead("Data Source=" + noCost, "PrintedDocuments", StatisticsFilter(), false, preset);
    JobTotals totals = preset;
    CDynamicStringsArray users, printers;
    ASSERT_TRUE(ahead.Take(totals, users, printers, logLine, nullptr));
    EXPECT_EQ(totals.Pages, 77);
    EXPECT_EQ(totals.Documents, 50);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("CDataBaseUtils::sdGetDBTotals[Pages & costs]:", 0), 0u);
  }
  log.clear();
  {
    JobTotalsAhead ahead("Data Source=" + noCost, "PrintedDocuments", StatisticsFilter(), false);
    JobTotals totals = preset;
    CDynamicStringsArray users, printers;
    EXPECT_FALSE(ahead.Take(totals, users, printers, logLine, nullptr)) << "its failed step kept another preset";
    EXPECT_EQ(totals.Pages, 77);
    EXPECT_EQ(totals.Documents, 0);
    EXPECT_TRUE(log.empty());
  }
}

// The one pass gives the name lists that SELECT DISTINCT gives (order of first
// appearance, first spelling, a null apart from an empty name), and without a filter
// the name index of the same pass answers as one built on its own.
TEST(JobTotalsReader, OnePassListsAndIndexMatchTheirOwnReads) {
  const std::string path = testenv::MakeDir("month") + "/names.db";
  monthfile::Create(path, true);
  std::vector<TestJob> jobs = monthfile::MixedJobs(2026, 3, 400, 5);
  const char* spellings[] = {"zoe", "Zoe", "\x01", "", "ZOË", "zoë", "anna", "\x01", "Anna", ""};
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].User = spellings[i % std::size(spellings)];
    if (i % 7 == 0) jobs[i].Printer = i % 2 ? "LASER" : "laser";
  }
  monthfile::AddJobs(path, "PrintedDocuments", jobs);
  const std::string connection = "Data Source=" + path;

  auto distinct = [&](const char* column, const std::string& where) {
    TADOQuery q;
    q.SetConnectionString(connection);
    q.SQL.Add(std::string("SELECT DISTINCT ") + column + " FROM PrintedDocuments" + where);
    q.Open();
    std::vector<std::string> names;
    for (q.First(); !q.Eof(); q.Next()) names.push_back(q.Fields(0)->AsString());
    return names;
  };
  auto items = [](const CDynamicStringsArray& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count; ++i) out.push_back(list.GetItem(i));
    return out;
  };

  TADOQuery query;
  std::vector<std::string> log;
  JobTotals totals;
  CDynamicStringsArray users, printers;
  std::unique_ptr<JobTableIndex> index;
  JobTotalsReader::Read(&query, connection, "PrintedDocuments", StatisticsFilter(), totals, users, printers,
                        [&log](const std::string& l) { log.push_back(l); }, &index);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(items(users), distinct("pUserName", ""));
  EXPECT_EQ(items(printers), distinct("pPrinterName", ""));
  EXPECT_EQ(totals.Users, static_cast<int32_t>(distinct("pUserName", "").size()));
  // The test's own count folds only ASCII letters: the users are checked above.
  auto expectBeyondUsers = [](JobTotals got, TestTotals want) {
    want.Users = got.Users;
    Expect(got, want);
  };
  expectBeyondUsers(totals, monthfile::Count(path, "PrintedDocuments"));

  ASSERT_TRUE(index);
  const JobTableIndex own(AdoDatabase::OpenFile(path), "PrintedDocuments");
  for (int day = 0; day <= 31; ++day) {
    const int key = day == 0 ? 0 : 20260300 + day;
    EXPECT_EQ(index->Jobs(key), own.Jobs(key)) << key;
    EXPECT_EQ(index->Users(key), own.Users(key)) << key;
    EXPECT_EQ(index->UserNames(key), own.UserNames(key)) << key;
    for (const std::string& name : own.PrinterNames(0)) EXPECT_EQ(index->JobsOfPrinter(name, key), own.JobsOfPrinter(name, key));
    for (const std::string& name : own.UserNames(0)) EXPECT_EQ(index->JobsOfUser(name, key), own.JobsOfUser(name, key));
  }

  // With a filter the lists follow it and no index is made.
  const StatisticsFilter filter = StatisticsFilter::Build("zo", "");
  JobTotalsReader::Read(&query, connection, "PrintedDocuments", filter, totals, users, printers,
                        [&log](const std::string& l) { log.push_back(l); }, &index);
  EXPECT_FALSE(index);
  EXPECT_EQ(users.Count, 2);  // "zoe" and "ZOË" with their case twins
  expectBeyondUsers(totals, monthfile::Count(path, "PrintedDocuments", "zo"));
}

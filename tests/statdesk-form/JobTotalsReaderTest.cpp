// The totals of one table read straight from a generated month, checked against SQL
// counts of the test's own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "DemoMonthGenerator.h"
#include "AdoDatabase.h"
#include "AdoRowIdRanges.h"
#include "JobTableIndex.h"
#include "JobTotalsReader.h"
#include "MonthFile.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Compares the totals field by field. The test's totals spell colour with a u, so the pairs are
// matched by meaning, not by name.
void Expect(const JobTotals& got, const TestTotals& want) {
  EXPECT_EQ(got.Users, want.Users);
  EXPECT_EQ(got.Printers, want.Printers);
  EXPECT_EQ(got.Documents, want.Documents);
  EXPECT_EQ(got.Pages, want.Pages);
  EXPECT_EQ(got.ColorDocuments, want.ColourDocuments);
  EXPECT_EQ(got.ColorPages, want.ColourPages);
  // The expected cost is cast to float before the exact comparison, so the reader's float total
  // must equal that rounding of the test's own count.
  EXPECT_EQ(got.Cost, static_cast<float>(want.Cost));
}

// Runs a statement straight through SQLite, outside the ADO layer under test. The ASSERT returns
// only from this helper. Its message gives the statement and SQLite's error text, or nothing when
// no text was set.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

// Copies the list into a vector so that EXPECT_EQ compares whole lists, order included, and prints
// both on a mismatch.
std::vector<std::string> Items(const CDynamicStringsArray& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count; ++i) out.push_back(list.GetItem(i));
  return out;
}

// Builds the reference list with a SELECT DISTINCT query of its own. Names are kept in the order
// the query returns them, because the comparison with the reader's lists is positional.
std::vector<std::string> Distinct(const std::string& connection, const char* column) {
  TADOQuery q;
  q.SetConnectionString(connection);
  q.SQL.Add(std::string("SELECT DISTINCT ") + column + " FROM PrintedDocuments");
  q.Open();
  std::vector<std::string> names;
  for (q.First(); !q.Eof(); q.Next()) names.push_back(q.Fields(0)->AsString());
  return names;
}

// Checks the index against a reference for key 0 and for each day key of March 2026; day 5, for
// example, gives 20260305. Per-printer and per-user counts are checked for every name in the
// reference's key 0 lists.
void ExpectSameIndex(const JobTableIndex& got, const JobTableIndex& want) {
  for (int day = 0; day <= 31; ++day) {
    const int key = day == 0 ? 0 : 20260300 + day;
    EXPECT_EQ(got.Jobs(key), want.Jobs(key)) << key;
    EXPECT_EQ(got.Users(key), want.Users(key)) << key;
    EXPECT_EQ(got.UserNames(key), want.UserNames(key)) << key;
    EXPECT_EQ(got.PrinterNames(key), want.PrinterNames(key)) << key;
    for (const std::string& name : want.PrinterNames(0))
      EXPECT_EQ(got.JobsOfPrinter(name, key), want.JobsOfPrinter(name, key)) << name << " " << key;
    for (const std::string& name : want.UserNames(0))
      EXPECT_EQ(got.JobsOfUser(name, key), want.JobsOfUser(name, key)) << name << " " << key;
  }
}

}  // namespace

TEST(JobTotalsReader, TotalsOfGeneratedMonthWithAndWithoutFilter) {
  const std::string path = testenv::MakeDir("month") + "/" + monthfile::FileName(2026, 3);
  DemoMonthOptions options;
  options.year = 2026;
  options.month = 3;
  // Sets 3000 printed and 300 blocked jobs with a fixed seed, so the month and the names drawn
  // from it are the same on every run.
  options.jobs = 3000;
  options.blocked = 300;
  options.seed = 11;
  DemoMonthGenerator::Write(options, path);
  const std::string connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read";

  // One query object serves every Read call in this test, so each call must leave it closed, as
  // checked after the first read.
  TADOQuery query;
  std::vector<std::string> log;
  auto logLine = [&log](const std::string& line) { log.push_back(line); };
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    SCOPED_TRACE(table);
    JobTotals totals;
    CDynamicStringsArray users, printers;
    // Adds a stale item first. After Read, the list's count equals the user total, which shows the
    // list is replaced rather than appended to.
    users.AddItem("left over");
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build("", ""), totals, users, printers, logLine);
    Expect(totals, monthfile::Count(path, table));
    EXPECT_EQ(users.Count, totals.Users);
    EXPECT_FALSE(query.Active());

    // A user prefix with a quote, then an exact user with a printer prefix.
    const std::vector<std::string> names = DemoMonthGenerator::UserNames(options.users, options.seed);
    // Keeps the last generated name that contains a quote. The assert below stops the test if the
    // seed produced none.
    std::string quoted;
    for (const std::string& n : names)
      if (n.find('\'') != std::string::npos) quoted = n;
    ASSERT_FALSE(quoted.empty());
    // The prefix runs up to and including the quote, so "O'Brien" would give "O'" and the filter
    // text carries a quote.
    const std::string prefix = quoted.substr(0, quoted.find('\'') + 1);
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build(prefix, ""), totals, users, printers,
                          logLine);
    Expect(totals, monthfile::Count(path, table, prefix));
    EXPECT_GT(totals.Documents, 0);
    // The first three characters of the first printer name become a printer prefix, paired with
    // the whole quoted name as an exact user.
    const std::string printer = DemoMonthGenerator::PrinterNames(options.printers, options.seed).front().substr(0, 3);
    JobTotalsReader::Read(&query, connection, table, StatisticsFilter::Build(quoted, printer), totals, users, printers,
                          logLine);
    // Count takes a user prefix (none here), a printer prefix and an exact user, matching how the
    // filter reads a user given together with a printer.
    Expect(totals, monthfile::Count(path, table, {}, printer, quoted));
  }
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST(JobTotalsReader, FailingStepKeepsItsOutputsAndLogsItsPrefix) {
  const std::string path = testenv::MakeDir("month") + "/no-cost.db";
  // Passing false builds the tables without a Cost column, so the pages-and-costs step fails while
  // the other steps still run.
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
  // Pages keeps the caller's value and Cost stays 0, since both come from the failed step.
  // Documents and colour pages come from steps that succeeded.
  EXPECT_EQ(totals.Pages, 77);
  EXPECT_EQ(totals.Cost, 0.0f);
  EXPECT_EQ(totals.Documents, 50);
  EXPECT_EQ(totals.ColorPages, want.ColourPages);
  ASSERT_EQ(log.size(), 1u);
  // rfind at position 0 tests for a prefix: the line starts with the step's name, and the next
  // check shows that an error text follows it.
  EXPECT_EQ(log[0].rfind("CDataBaseUtils::sdGetDBTotals[Pages & costs]:", 0), 0u);
  EXPECT_GT(log[0].size(), std::string("CDataBaseUtils::sdGetDBTotals[Pages & costs]:").size());

  // A missing table: every step fails, every output keeps its value.
  log.clear();
  // A table name that does not exist makes every step fail. Six log lines means one line for each
  // step Read runs.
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
  // Writes 2000 printed and 200 blocked jobs from seed 5.
  DemoMonthGenerator::Write({.year = 2026, .month = 4, .jobs = 2000, .blocked = 200, .seed = 5}, path);
  const std::string connection = "Data Source=" + path;
  std::vector<std::string> log;
  auto logLine = [&log](const std::string& line) { log.push_back(line); };
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    SCOPED_TRACE(table);
    // The read starts here on its own thread. Answers accepts only the same connection, table,
    // filter and last flag.
    JobTotalsAhead ahead(connection, table, StatisticsFilter(), true);
    // A different filter and a different flag are each refused, while the exact request is
    // accepted.
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter::Build("a", ""), true));
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter(), false));
    ASSERT_TRUE(ahead.Answers(connection, table, StatisticsFilter(), true));
    JobTotals totals;
    CDynamicStringsArray users, printers;
    std::unique_ptr<JobTableIndex> index;
    // Take hands over the totals, both lists, the queued log lines and, when asked, the index,
    // which must come back non-null.
    ASSERT_TRUE(ahead.Take(totals, users, printers, logLine, &index));
    Expect(totals, monthfile::Count(path, table));
    EXPECT_EQ(users.Count, totals.Users);
    EXPECT_EQ(printers.Count, totals.Printers);
    ASSERT_TRUE(index);
    // One Take uses the result up, so even the same request is then refused.
    EXPECT_FALSE(ahead.Answers(connection, table, StatisticsFilter(), true)) << "taken once";
  }
  EXPECT_TRUE(log.empty());

  // Uses the same layout without a Cost column, so the pages-and-costs step fails again.
  const std::string noCost = testenv::MakeDir("month") + "/no-cost.db";
  monthfile::Create(noCost, false);
  monthfile::AddJobs(noCost, "PrintedDocuments", monthfile::MixedJobs(2026, 4, 50, 2));
  JobTotals preset;
  preset.Pages = 77;
  {
    // The ahead read gets the caller's preset, so its failed step keeps Pages at 77 as a direct
    // Read would. Take accepts the result and replays the step's log line.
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
    // Without that preset, the failed step kept a different Pages value. Take refuses and leaves
    // every output and the log untouched; Documents stays at the preset's 0.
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
  // Passing true creates the tables with a Cost column this time.
  const std::string path = testenv::MakeDir("month") + "/names.db";
  monthfile::Create(path, true);
  std::vector<TestJob> jobs = monthfile::MixedJobs(2026, 3, 400, 5);
  // Users cycle through these spellings by i mod 10: case and accent twins, an empty name, and
  // entries that occur twice.
  const char* spellings[] = {"zoe", "Zoe", "\x01", "", "ZOË", "zoë", "anna", "\x01", "Anna", ""};
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].User = spellings[i % std::size(spellings)];
    // Every seventh job gets one of two printer spellings. i = 0 gives "laser" and i = 7 gives
    // "LASER", so "laser" is the first spelling in the table.
    if (i % 7 == 0) jobs[i].Printer = i % 2 ? "LASER" : "laser";
  }
  monthfile::AddJobs(path, "PrintedDocuments", jobs);
  const std::string connection = "Data Source=" + path;

  // Works like Distinct above but adds an optional WHERE tail. Both columns are read here with an
  // empty tail.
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
  // The user total must count the same entries as the distinct list.
  EXPECT_EQ(totals.Users, static_cast<int32_t>(distinct("pUserName", "").size()));
  // The test's own count folds only ASCII letters: the users are checked above.
  auto expectBeyondUsers = [](JobTotals got, TestTotals want) {
    want.Users = got.Users;
    Expect(got, want);
  };
  expectBeyondUsers(totals, monthfile::Count(path, "PrintedDocuments"));

  ASSERT_TRUE(index);
  // Builds a reference index straight from the file. The pass's index must answer the same for the
  // whole month (key 0) and for each day.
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
  // index still holds the earlier index here, so the check below shows that a filtered Read
  // empties it.
  JobTotalsReader::Read(&query, connection, "PrintedDocuments", filter, totals, users, printers,
                        [&log](const std::string& l) { log.push_back(l); }, &index);
  EXPECT_FALSE(index);
  EXPECT_EQ(users.Count, 2);  // "zoe" and "ZOË" with their case twins
  expectBeyondUsers(totals, monthfile::Count(path, "PrintedDocuments", "zo"));
}

// A table large enough by its row ids to be read in row-id ranges side by side: rows
// sit on both sides of every range boundary, one name in every range (in another case
// in each), names and a null only at a boundary, case twins spelled one way in the
// first range and another in the later ones. The merged totals are the SQL counts, the lists
// are SELECT DISTINCT's, the index is the one of a single pass, read here and ahead.
TEST(JobTotalsReader, RangesReadSideBySideMergeIntoTheWholeTable) {
  // With fewer than two threads the table is read whole, and there are no ranges to check.
  if (JobTotalsReader::Threads() < 2) GTEST_SKIP() << "one processor: the table is read whole";
  const std::string path = testenv::MakeDir("month") + "/" + monthfile::FileName(2026, 3);
  monthfile::Create(path, true);
  const int count = 1200;
  std::vector<TestJob> jobs = monthfile::MixedJobs(2026, 3, count, 9);
  monthfile::AddJobs(path, "PrintedDocuments", jobs);
  // (16 << 17) + 1 = 2097153. Moving one row to this id spreads the row ids widely; the assert
  // below confirms the table splits into at least two ranges.
  const int64_t last = 1 + (int64_t{16} << 17);  // row ids from 1 to here: several ranges
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Only the row with id 1200 moves. The other rows keep ids 1 to 1199 until they are renumbered
  // below.
  Exec(db, "UPDATE PrintedDocuments SET rowid = " + std::to_string(last) + " WHERE rowid = " + std::to_string(count));
  sqlite3_close(db);
  const std::vector<AdoRowIdRanges::Range> ranges = JobTotalsReader::Ranges(*AdoDatabase::OpenFile(path), "PrintedDocuments");
  ASSERT_GE(ranges.size(), 2u);

  // The row ids: the last and the first of every range among evenly spread ones.
  std::vector<int64_t> ids = {1, last};
  // For each boundary, adds the id just before it and the id that opens the next range.
  for (size_t r = 1; r < ranges.size(); ++r) {
    ids.push_back(ranges[r].first - 1);
    ids.push_back(ranges[r].first);
  }
  // Adds ids 3, 1750, 3497, … (step last / count = 1747) until count ids are held. After sorting
  // and dropping repeats, exactly count must remain, as asserted.
  for (int64_t id = 1; static_cast<int>(ids.size()) < count; id += last / count) ids.push_back(id + 2);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ASSERT_EQ(static_cast<int>(ids.size()), count);
  // Finds an id's range by walking forward while the next range starts at or before it, which
  // relies on the ranges being ordered by their first id.
  auto rangeOf = [&](int64_t id) {
    size_t r = 0;
    while (r + 1 < ranges.size() && id >= ranges[r + 1].first) ++r;
    return r;
  };

  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Exec(db, "BEGIN");
  // Negating every id first frees 1 to last, so no update below can collide with a row not yet
  // moved.
  Exec(db, "UPDATE PrintedDocuments SET rowid = -rowid");
  std::vector<size_t> seenInRange(ranges.size(), 0);
  // Row -(i+1) gets the i-th sorted id. The row moved earlier is now at -last, so the final update
  // matches it, since no row -1200 exists.
  for (int i = 0; i < count; ++i) {
    const int64_t id = ids[static_cast<size_t>(i)];
    const size_t r = rangeOf(id);
    // These flags mark the rows on each side of a boundary. Range 0 has no first-of-range row, and
    // the final range has no last-of-range row.
    const bool lastOfRange = r + 1 < ranges.size() && id == ranges[r + 1].first - 1;
    const bool firstOfRange = r > 0 && id == ranges[r].first;
    std::string user, printer;
    if (lastOfRange) user = "EdgeLast" + std::to_string(r), printer = "EdgePrinter";
    // The first rows of ranges 1 and 2 get an empty name and a null, so each of these appears only
    // where two ranges meet.
    if (firstOfRange) user = r == 1 ? std::string() : r == 2 ? monthfile::NullName : "EdgeFirst" + std::to_string(r);
    // One name in every range, spelled another way in each.
    if (!lastOfRange && !firstOfRange && seenInRange[r]++ % 40 == 3)
      user = r % 3 == 0 ? "ranger" : r % 3 == 1 ? "RANGER" : "Ranger";
    // Case twins: the first spelling is the one in the earlier range.
    if (!lastOfRange && !firstOfRange && seenInRange[r] == 20) user = r == 0 ? "Twin" : "twin";
    std::string set = "rowid = " + std::to_string(id);
    // Boundary rows always set pUserName, so range 1's first row stores '' rather than its
    // generated name.
    if (lastOfRange || firstOfRange || !user.empty())
      set += user == monthfile::NullName ? ", pUserName = NULL" : ", pUserName = '" + user + "'";
    if (!printer.empty()) set += ", pPrinterName = '" + printer + "'";
    Exec(db, "UPDATE PrintedDocuments SET " + set + " WHERE rowid = " + std::to_string(-(i + 1)) +
                 (i + 1 == count ? " OR rowid = " + std::to_string(-last) : std::string()));
  }
  Exec(db, "COMMIT");
  sqlite3_close(db);
  // Every range holds rows, and the boundary names stand only there.
  ASSERT_EQ(monthfile::Rows(path, "PrintedDocuments"), count);

  const std::string connection = "Data Source=" + path;
  const JobTableIndex own(AdoDatabase::OpenFile(path), "PrintedDocuments");
  // Sets the reference each result must match: the SQL totals, the SELECT DISTINCT lists in order,
  // and the single-pass index.
  auto check = [&](const JobTotals& totals, const CDynamicStringsArray& users, const CDynamicStringsArray& printers,
                   const JobTableIndex* index) {
    Expect(totals, monthfile::Count(path, "PrintedDocuments"));
    EXPECT_EQ(Items(users), Distinct(connection, "pUserName"));
    EXPECT_EQ(Items(printers), Distinct(connection, "pPrinterName"));
    ASSERT_TRUE(index);
    ExpectSameIndex(*index, own);
  };
  std::vector<std::string> log;
  auto logLine = [&log](const std::string& line) { log.push_back(line); };
  {
    SCOPED_TRACE("read");
    TADOQuery query;
    JobTotals totals;
    CDynamicStringsArray users, printers;
    std::unique_ptr<JobTableIndex> index;
    JobTotalsReader::Read(&query, connection, "PrintedDocuments", StatisticsFilter(), totals, users, printers, logLine,
                          &index);
    check(totals, users, printers, index.get());
    // EdgeLast0 stands only at the end of range 0. "Ranger" is the spelling used in ranges where r
    // % 3 == 2.
    for (const char* name : {"EdgeLast0", "Twin", "Ranger"}) EXPECT_NE(index->JobsOfUser(name, 0), 0) << name;

    const std::vector<std::string> listed = Items(users);
    // The case twins of several ranges must appear exactly once in the merged list.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Twin"), 1);

    // A filter narrows every range alike.
    struct Case {
      std::string user, printer;            // the combo texts
      std::string userPrefix, printerPrefix, exactUser;  // the same as the test's SQL
    };
    // The cases are a user prefix found in many ranges, a printer prefix found only at boundaries,
    // and an exact boundary user with a printer prefix that matches EdgePrinter.
    for (const Case& c : {Case{"rang", "", "rang", "", ""}, Case{"", "Edge", "", "Edge", ""},
                          Case{"EdgeLast0", "E", "", "E", "EdgeLast0"}}) {
      SCOPED_TRACE(c.user + "/" + c.printer);
      JobTotalsReader::Read(&query, connection, "PrintedDocuments", StatisticsFilter::Build(c.user, c.printer), totals,
                            users, printers, logLine, &index);
      // Any filter leaves no index.
      EXPECT_FALSE(index);
      Expect(totals, monthfile::Count(path, "PrintedDocuments", c.userPrefix, c.printerPrefix, c.exactUser));
      // Each case must select rows, so two empty results cannot pass as equal.
      EXPECT_GT(totals.Documents, 0);
    }
  }
  {
    SCOPED_TRACE("ahead");
    // The ahead reader must give the same totals, lists and index for the same table.
    JobTotalsAhead ahead(connection, "PrintedDocuments", StatisticsFilter(), true);
    JobTotals totals;
    CDynamicStringsArray users, printers;
    std::unique_ptr<JobTableIndex> index;
    ASSERT_TRUE(ahead.Take(totals, users, printers, logLine, &index));
    check(totals, users, printers, index.get());
  }
  EXPECT_TRUE(log.empty()) << log.front();
}

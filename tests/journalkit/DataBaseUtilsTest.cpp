// The per-day counts and name lists, checked against a brute-force count of every row.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QString>

#include <sqlite3.h>

#include <map>
#include <set>

#include "CDataBaseUtils.h"
#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Job: a row reduced to what the counts depend on. That is the user and printer names, "" when the
// column is NULL, and the month and day taken from Submitted.
struct Job {
  std::string user;     // "" for null
  std::string printer;  // "" for null
  int day = 0;
  int month = 0;
};

// Case-folds through QString, so "J.Smith" and "j.smith" land on one key, matching the case-blind
// comparison the tests expect from the code under test.
std::string Fold(const std::string& s) { return QString::fromStdString(s).toCaseFolded().toStdString(); }

// Every row of the table, read straight with the sqlite3 API.
std::vector<Job> AllJobs(const std::string& path, const std::string& table) {
  std::vector<Job> jobs;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  std::string sql = "SELECT pUserName, pPrinterName, Submitted FROM " + table;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    Job j;
    // A NULL column comes back as a null pointer and becomes "", so a NULL user and an empty one
    // count as the same name.
    auto text = [&](int c) {
      const unsigned char* t = sqlite3_column_text(s, c);
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    j.user = text(0);
    j.printer = text(1);
    std::string when = text(2);
    // Submitted is ISO text "YYYY-MM-DD hh:mm:ss": characters 5–6 give the month and 8–9 the day,
    // e.g. "2026-04-07 09:15:00" gives month 4, day 7.
    j.month = std::stoi(when.substr(5, 2));
    j.day = std::stoi(when.substr(8, 2));
    jobs.push_back(j);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return jobs;
}

class MonthCounts : public ::testing::Test {
 protected:
  // Writes one April 2026 file for the whole suite: 6000 printed and 700 blocked jobs, 60 users, 9
  // printers and seed 42. Its folder is held in a static pointer that TearDownTestSuite frees.
  static void SetUpTestSuite() {
    dir_ = new std::string(testenv::MakeDir("counts"));
    DemoMonthOptions o;
    o.year = 2026;
    o.month = 4;
    o.jobs = 6000;
    o.blocked = 700;
    o.users = 60;
    o.printers = 9;
    o.seed = 42;
    DemoMonthGenerator::Write(o, *dir_ + "/Month_2026_04.db.1");
  }
  static void TearDownTestSuite() { delete dir_; }

  // Each test gets a new CDataBaseUtils pointed at the suite's file, so a test that changes
  // DataFolder or CurrentDBFile leaves the next one untouched.
  void SetUp() override {
    utils_ = std::make_unique<CDataBaseUtils>(nullptr, nullptr);
    utils_->DataFolder = *dir_;
    utils_->CurrentDBFile = "Month_2026_04.db.1";
  }

  // An April 2026 date. Day 0 stands for the whole month, as the brute-force counts below treat
  // it.
  static SYSTEMTIME Date(int day) {
    SYSTEMTIME st;
    st.wYear = 2026;
    st.wMonth = 4;
    st.wDay = static_cast<uint16_t>(day);
    return st;
  }

  static std::string* dir_;
  std::unique_ptr<CDataBaseUtils> utils_;
};
std::string* MonthCounts::dir_ = nullptr;

TEST_F(MonthCounts, PerDayCountsMatchABruteForceCount) {
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    std::vector<Job> jobs = AllJobs(*dir_ + "/Month_2026_04.db.1", table);
    ASSERT_FALSE(jobs.empty());
    std::set<std::string> users, printers;
    for (const auto& j : jobs) users.insert(j.user), printers.insert(j.printer);
    // Days run from 0, the whole month, to 31, so a day April lacks is also checked to count
    // nothing.
    for (int day = 0; day <= 31; ++day) {
      SYSTEMTIME d = Date(day);
      int32_t expectedJobs = 0;
      std::set<std::string> dayUsers;
      std::map<std::string, int32_t> byUser, byPrinter;
      for (const auto& j : jobs) {
        if (day != 0 && j.day != day) continue;
        ++expectedJobs;
        dayUsers.insert(Fold(j.user));
        ++byUser[Fold(j.user)];
        ++byPrinter[Fold(j.printer)];
      }
      EXPECT_EQ(utils_->sdGetJobsCount(table, &d), expectedJobs) << table << " day " << day;
      EXPECT_EQ(utils_->sdGetUsersCount(table, &d), static_cast<int32_t>(dayUsers.size())) << table << " day " << day;
      // Every name in the table, the empty NULL name included, is asked for on every day, so a
      // name absent that day must give 0. ASSERT stops at the first mismatch instead of reporting
      // thousands of them.
      for (const auto& u : users)
        ASSERT_EQ(utils_->sdGetJobsByUserCount(table, &d, u), byUser[Fold(u)]) << table << " day " << day << " " << u;
      for (const auto& p : printers)
        ASSERT_EQ(utils_->sdGetJobsByPrinterCount(table, &d, p), byPrinter[Fold(p)])
            << table << " day " << day << " " << p;
    }
  }
}

TEST_F(MonthCounts, NamesCompareWithoutCaseAndUnknownNamesCountZero) {
  SYSTEMTIME all = Date(0);
  // The same count and seed as the suite's file, so the first name should be one of its users;
  // EXPECT_GT checks that it has jobs.
  std::vector<std::string> users = DemoMonthGenerator::UserNames(60, 42);
  std::string someone = users.front();
  int32_t n = utils_->sdGetJobsByUserCount("PrintedDocuments", &all, someone);
  EXPECT_GT(n, 0);
  EXPECT_EQ(utils_->sdGetJobsByUserCount("PrintedDocuments", &all,
                                         QString::fromStdString(someone).toUpper().toStdString()),
            n);
  EXPECT_EQ(utils_->sdGetJobsByUserCount("PrintedDocuments", &all, "nobody at all"), 0);
  // The file is still April 2026, but a date in 2027 must count nothing: the count follows the
  // date asked for.
  SYSTEMTIME nextYear = Date(5);
  nextYear.wYear = 2027;
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &nextYear), 0) << "a day of another month holds no jobs";
  SYSTEMTIME day31 = Date(31);
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &day31), 0) << "April has no 31st";
}

TEST_F(MonthCounts, NameListsAreDistinctSortedAndHoldTheNullName) {
  std::vector<Job> jobs = AllJobs(*dir_ + "/Month_2026_04.db.1", "PrintedDocuments");
  for (int day : {0, 1, 15}) {
    std::set<std::string> expectedUsers, expectedPrinters;
    for (const auto& j : jobs)
      if (day == 0 || j.day == day) expectedUsers.insert(Fold(j.user)), expectedPrinters.insert(Fold(j.printer));
    SYSTEMTIME d = Date(day);
    CDynamicStringsArray users, printers;
    // A stale entry the call must clear, or the set comparison below fails.
    users.AddItem("left over");
    utils_->sdGetUserNamesFromDB("PrintedDocuments", &d, &users);
    utils_->sdGetPrinterNamesFromDB("PrintedDocuments", &d, &printers);
    std::set<std::string> gotUsers, gotPrinters;
    for (int i = 0; i < users.Count; ++i) gotUsers.insert(Fold(users[i]));
    for (int i = 0; i < printers.Count; ++i) gotPrinters.insert(Fold(printers[i]));
    EXPECT_EQ(gotUsers, expectedUsers) << "day " << day;
    EXPECT_EQ(gotPrinters, expectedPrinters) << "day " << day;
    EXPECT_EQ(users.Count, static_cast<int>(gotUsers.size())) << "no name twice";
    // Each name is strictly below the next ignoring case, which proves both the order and that no
    // two names are equal without case.
    for (int i = 1; i < users.Count; ++i)
      EXPECT_LT(QString::fromUtf8(users[i - 1]).compare(QString::fromUtf8(users[i]), Qt::CaseInsensitive), 0);
    if (day == 0) {
      EXPECT_STREQ(users[0], "") << "jobs without a user give the empty name, sorted first";
      EXPECT_EQ(users.Count, static_cast<int>(expectedUsers.size()));
    }
  }
}

TEST_F(MonthCounts, TheConnectionStringOpensTheCopyInUse) {
  SYSTEMTIME d = Date(3);
  // The connection string is only accepted if TADOQuery, opened with it, sees the suite's 6000
  // printed rows, i.e. it reaches the file in use.
  std::string cs = utils_->sdCreateMDBConnectionString(&d);
  EXPECT_EQ(cs.rfind("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", 0), 0u) << cs;
  TADOQuery q;
  q.SetConnectionString(cs);
  q.SQL.Add("SELECT * FROM PrintedDocuments");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 6000);
}

TEST_F(MonthCounts, ANewCopyIsCountedAfreshAndAMissingOneRaises) {
  SYSTEMTIME all = Date(0);
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &all), 6000);
  std::string dir = testenv::MakeDir("next-copy");
  DemoMonthOptions o;
  o.year = 2026;
  o.month = 4;
  o.jobs = 25;
  o.blocked = 2;
  o.users = 3;
  o.printers = 2;
  DemoMonthGenerator::Write(o, dir + "/Month_2026_04.db.2");
  utils_->DataFolder = dir;
  utils_->CurrentDBFile = "Month_2026_04.db.2";
  // After DataFolder and CurrentDBFile change, the count must come from the new file and not from
  // anything kept from the old one.
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &all), 25);
  // the same name with other contents
  o.jobs = 30;
  // Rewriting the same file name with 30 jobs must be seen too, so nothing may be cached by name.
  DemoMonthGenerator::Write(o, dir + "/Month_2026_04.db.2");
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &all), 30);

  CDataBaseUtils fresh(nullptr, nullptr);
  fresh.DataFolder = dir;
  // An object never given a CurrentDBFile must throw rather than count.
  EXPECT_THROW(fresh.sdGetJobsCount("PrintedDocuments", &all), Exception) << "the first CurrentDBFile names no file";
  utils_->CurrentDBFile = "gone.db";
  try {
    utils_->sdGetJobsCount("PrintedDocuments", &all);
    FAIL();
  } catch (const Exception& e) {
    // The exception message must name the missing file.
    EXPECT_NE(e.Message().find("gone.db"), std::string::npos) << e.Message();
  }
  utils_->CurrentDBFile = "Month_2026_04.db.2";
  EXPECT_THROW(utils_->sdGetJobsCount("NoSuchTable", &all), Exception);
  // A table name carrying further SQL is refused with an Exception like an unknown table.
  EXPECT_THROW(utils_->sdGetJobsCount("PrintedDocuments; DROP TABLE x", &all), Exception);
  // After those throws the same object still counts a good table.
  EXPECT_EQ(utils_->sdGetJobsCount("PrintedDocuments", &all), 30) << "a failed table leaves the others usable";
}

TEST(ComboLoader, ReplacesTheItemsWithAnAllItemFirst) {
  CDataBaseUtils utils(nullptr, nullptr);
  QComboBox combo;
  combo.addItem("old");
  combo.setCurrentIndex(0);
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  CDynamicStringsArray list;
  list.AddItem("");  // jobs without a name
  list.AddItem("j.smith");
  list.AddItem("O'Brien");
  list.AddItem("Jürgen Müller");
  // The four list entries must appear in order, with the quote and non-ASCII letters kept, index 0
  // selected and no currentIndexChanged emitted.
  utils.LoadUserOrPrinterStringsToComdoBox(&combo, &list);
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.itemText(0), "");
  EXPECT_EQ(combo.itemText(1), "j.smith");
  EXPECT_EQ(combo.itemText(2), "O'Brien");
  EXPECT_EQ(combo.itemText(3), QString::fromUtf8("Jürgen Müller"));
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(changed.count(), 0) << "loading raises no change";
  CDynamicStringsArray empty;
  // An empty list still leaves exactly one item.
  utils.LoadUserOrPrinterStringsToComdoBox(&combo, &empty);
  EXPECT_EQ(combo.count(), 1);
  // A null combo box is refused with an Exception.
  EXPECT_THROW(utils.LoadUserOrPrinterStringsToComdoBox(nullptr, &empty), Exception);
}

}  // namespace

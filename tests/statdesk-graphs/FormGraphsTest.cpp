// The view-mode bar and the graph pages of the real window, against a month served by
// the accounting server on 127.0.0.1; every value checked against counts read from
// the month file with SQLite.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "CDataBaseUtils.h"
#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "MonthCounts.h"
#include "MonthFile.h"
#include "TChart.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

namespace {

class GraphPagesTest : public MainWindowTest {
 protected:
  // A month of 2025 loaded through the connect button, "today" on its 10th.
  void LoadMonth(int month, int day) {
    path_ = WriteMonth(2025, month, 900, 60, 3);
    StartServer();
    OpenForm();
    const SYSTEMTIME today = Date(2025, month, 10);
    form_->Clock = [today] { return today; };
    form_->SetCalendarDate(Date(2025, month, day));
    Connect();
    ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
    counts_ = CountMonth(path_, 2025, month);
  }
  void Screenshot(const char* name) {
    QApplication::processEvents();
    EXPECT_TRUE(form_->grab().save(QString::fromStdString(testenv::ScreenshotDir() + "/" + name)));
  }
  std::string path_;
  MonthCounts counts_;
};

}  // namespace

// "Printers Usage": four graphs of the month, days after "today" drawn as 0; the flag
// set, the timer on, the box closed; a second opening only switches the page.
TEST_F(GraphPagesTest, UsageGraphsMatchTheMonthAndAreDrawnOncePerLoad) {
  LoadMonth(6, 10);
  form_->RefreshStatsTimer->stop();
  form_->JvXPBarMode->ClickItem(1);
  QApplication::processEvents();

  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabUsage);
  EXPECT_TRUE(form_->JvXPBarMode->Collapsed());
  EXPECT_TRUE(UsageGraphsFilled);
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_FALSE(frmMsgBox->isVisible());

  const ChartData& jobs = form_->tchPrintJobByDay->Data();
  const ChartData& users = form_->tchUsersByDay->Data();
  ASSERT_EQ(jobs.Count(1), 31);
  ASSERT_EQ(users.Count(1), 31);
  EXPECT_EQ(jobs.Count(0), 0);
  int counted = 0;
  for (int d = 1; d <= 31; ++d) {
    const bool come = d <= 10;
    EXPECT_EQ(jobs.At(1).Points[static_cast<size_t>(d - 1)].Y, come ? counts_.Get(counts_.JobsOnDay, d) : 0) << d;
    EXPECT_EQ(users.At(1).Points[static_cast<size_t>(d - 1)].Y, come ? counts_.Get(counts_.UsersOnDay, d) : 0) << d;
    if (come) counted += counts_.Get(counts_.JobsOnDay, d);
  }
  EXPECT_GT(counted, 0);

  // One series per printer and per user of the month, titled and counted by day.
  EXPECT_EQ(PrinterNamesList.Count, static_cast<int>(counts_.JobsOfPrinter.size()));
  EXPECT_EQ(UserNamesList.Count, static_cast<int>(counts_.JobsOfUser.size()));
  for (auto [chart, list, byName] :
       {std::tuple{form_->tchPrintJobsByPrinter, &PrinterNamesList, &counts_.JobsOfPrinter},
        std::tuple{form_->tchPrintJobsByUser, &UserNamesList, &counts_.JobsOfUser}}) {
    const ChartData& data = chart->Data();
    ASSERT_EQ(data.SeriesCount(), list->Count);
    for (int i = 0; i < list->Count; ++i) {
      const std::string name = list->GetItem(i);
      SCOPED_TRACE(name);
      EXPECT_EQ(data.At(i).Title, name);
      ASSERT_EQ(data.Count(i), 31);
      for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(data.At(i).Points[static_cast<size_t>(d - 1)].Y, d <= 10 ? counts_.Get((*byName)[name], d) : 0);
    }
  }
  Screenshot("statdesk-printers-usage.png");

  // Again without a load: the page only; the timer keeps its state, no box.
  form_->JvXPBarModeItems0Click(nullptr);
  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabStatisticsTables);
  form_->RefreshStatsTimer->stop();
  form_->tchPrintJobByDay->Data().Clear(1);
  form_->JvXPBarModeItems1Click(nullptr);
  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabUsage);
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  EXPECT_EQ(form_->tchPrintJobByDay->Data().Count(1), 0);

  // A calendar load clears the flag: the next opening draws again.
  form_->SetCalendarDate(Date(2025, 6, 10));
  form_->deStaticticsDBDateEditClick(nullptr);
  EXPECT_FALSE(UsageGraphsFilled);
  form_->JvXPBarModeItems1Click(nullptr);
  EXPECT_EQ(form_->tchPrintJobByDay->Data().Count(1), 31);
}

// "Jobs Distribution": one slice per printer and per user of the month for the
// calendar's day, zero counts included, largest first; a second opening switches the
// timer on without a box.
TEST_F(GraphPagesTest, DistributionPiesCountTheCalendarDay) {
  LoadMonth(4, 7);
  form_->JvXPBarModeMouseEnter(nullptr);
  EXPECT_FALSE(form_->JvXPBarMode->Collapsed());
  form_->JvXPBarModeItems2Click(nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(form_->JvXPBarMode->Collapsed());
  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabJobsDistribution);
  EXPECT_TRUE(DistributionGraphsFilled);
  EXPECT_FALSE(frmMsgBox->isVisible());

  for (auto [chart, byName] : {std::pair{form_->tchJobsByPrinter, &counts_.JobsOfPrinter},
                               std::pair{form_->tchJobsByUser, &counts_.JobsOfUser}}) {
    const ChartData::Series& pie = chart->Data().At(0);
    ASSERT_EQ(pie.Points.size(), byName->size());
    double previous = 1e9;
    std::set<std::string> seen;
    int total = 0;
    for (const auto& slice : pie.Points) {
      EXPECT_LE(slice.Y, previous);
      previous = slice.Y;
      EXPECT_EQ(slice.Y, counts_.Get((*byName)[slice.Label], 7)) << slice.Label;
      seen.insert(slice.Label);
      total += static_cast<int>(slice.Y);
    }
    EXPECT_EQ(seen.size(), byName->size());
    EXPECT_EQ(total, counts_.Get(counts_.JobsOnDay, 7));
  }
  Screenshot("statdesk-jobs-distribution.png");

  form_->RefreshStatsTimer->stop();
  form_->JvXPBarModeItems2Click(nullptr);
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_FALSE(frmMsgBox->isVisible());
  form_->JvXPBarModeMouseLeave(nullptr);
  EXPECT_TRUE(form_->JvXPBarMode->Collapsed());
}

// Before any load the pages still run their fills (no names, empty graphs) and end
// with the timer switched on and no box left.
TEST_F(GraphPagesTest, PagesBeforeTheFirstLoad) {
  OpenForm();
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  form_->JvXPBarModeItems1Click(nullptr);
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_FALSE(frmMsgBox->isVisible());
  form_->RefreshStatsTimer->stop();
  form_->JvXPBarModeItems2Click(nullptr);
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_FALSE(frmMsgBox->isVisible());
  EXPECT_EQ(form_->tchJobsByPrinter->Data().Count(0), 0);
  EXPECT_EQ(form_->tchJobsByUser->Data().Count(0), 0);
}

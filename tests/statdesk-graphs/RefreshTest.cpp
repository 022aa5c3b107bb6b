// The refresh timer's tick and worker on the real window: which ticks start a worker,
// a refresh that finds the server's month unchanged and one that finds it changed, a
// server that does not answer, and no overlap of a refresh with the connect road.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "CDataBaseUtils.h"
#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "MonthFile.h"
#include "TDBGrid.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

namespace {

// Serves events until the worker has ended and its last step has run (bounded).
bool WaitForRefresh(TStatdeskMainForm* form) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!TStatdeskMainForm::RefreshRunning()) {
      QApplication::processEvents();
      return form->RefreshStatsTimer->isActive();
    }
    QThread::msleep(2);
  }
  return false;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A port that takes connections and never answers.
struct SilentServer {
  int fd = -1;
  int port = 0;
  SilentServer() { fd = testenv::ListenOnLoopback(8, &port); }
  ~SilentServer() { close(fd); }
};

}  // namespace

// Ticks that must not start a worker leave the timer on: another page, another month
// number. The same month of another year refreshes.
TEST_F(MainWindowTest, TickRulesByPageAndMonthNumber) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 50, 5);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(form_->RefreshStatsTimer->isActive());

  for (QWidget* page : {form_->TabUsage, form_->TabJobsDistribution}) {
    form_->Pages->setCurrentWidget(page);
    form_->RefreshStatsTimerTimer(nullptr);
    EXPECT_FALSE(TStatdeskMainForm::RefreshRunning());
    EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  }
  form_->Pages->setCurrentWidget(form_->TabStatisticsTables);

  SYSTEMTIME other = now;
  other.wMonth = static_cast<uint16_t>(now.wMonth % 12 + 1);
  form_->Clock = [other] { return other; };
  form_->RefreshStatsTimerTimer(nullptr);
  EXPECT_FALSE(TStatdeskMainForm::RefreshRunning());
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());

  // Same month number, another year: a refresh runs (and finds nothing changed).
  SYSTEMTIME otherYear = now;
  otherYear.wYear = static_cast<uint16_t>(now.wYear + 1);
  form_->Clock = [otherYear] { return otherYear; };
  const size_t before = NewLogLines().size();
  form_->RefreshStatsTimerTimer(nullptr);
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());  // off while the worker runs
  ASSERT_TRUE(WaitForRefresh(form_));
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_EQ(Count(lines, "Requesting DB file "), 1);
  EXPECT_EQ(Count(lines, "Requesting file "), 0);
}

// Unchanged data: one size exchange, the copy, grids, lists and flags stay. Changed data:
// the next numbered copy, both grids and lists refilled, the printed grid focused, the
// flags cleared. The timer is on after each.
TEST_F(MainWindowTest, RefreshDownloadsOnlyWhenTheServersMonthChanged) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 30);
  StartServer();
  OpenForm();
  Connect();
  const std::string name = monthfile::FileName(now.wYear, now.wMonth);
  ASSERT_EQ(LocalCopies(), std::vector<std::string>{name + ".1"});
  UsageGraphsFilled = true;
  DistributionGraphsFilled = true;
  const int userItems = form_->cbbFilterByUser->count();

  size_t before = NewLogLines().size();
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(WaitForRefresh(form_));
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_EQ(lines, std::vector<std::string>{"Requesting DB file " + name + ", size = " +
                                            std::to_string(std::filesystem::file_size(path)) + "."});
  EXPECT_EQ(LocalCopies(), std::vector<std::string>{name + ".1"});
  EXPECT_TRUE(UsageGraphsFilled);
  EXPECT_TRUE(DistributionGraphsFilled);
  EXPECT_TRUE(boxes_->Seen.empty());

  // The server's month grows by jobs of new users.
  std::vector<TestJob> more = monthfile::MixedJobs(now.wYear, now.wMonth, 200, 9);
  for (auto& job : more) job.User = "refresh-" + job.User;
  monthfile::AddJobs(path, "PrintedDocuments", more);
  form_->teServerToConnect->setFocus();
  before = NewLogLines().size();
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(WaitForRefresh(form_));
  lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_EQ(Count(lines, "Requesting file "), 1);
  EXPECT_EQ(Count(lines, "--- "), 0);  // no section lines of its own
  EXPECT_EQ(DBUtils->CurrentDBFile, name + ".2");
  EXPECT_EQ(LocalCopies(), std::vector<std::string>{name + ".2"});
  EXPECT_EQ(form_->dbgPrintedDocuments->RowCount(), 500);
  EXPECT_EQ(form_->dbgBlockedDocuments->RowCount(), 30);
  EXPECT_GT(form_->cbbFilterByUser->count(), userItems);
  EXPECT_FALSE(UsageGraphsFilled);
  EXPECT_FALSE(DistributionGraphsFilled);
  EXPECT_TRUE(boxes_->Seen.empty());
  if (form_->isActiveWindow()) {
    EXPECT_TRUE(form_->dbgPrintedDocuments->hasFocus());
  }
}

// A server that does not answer: the refresh fails without a box and the timer is on
// again. The connect button pressed while it runs waits for its end, then runs whole.
TEST_F(MainWindowTest, RefreshAndConnectRoadNeverOverlap) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 40, 4);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());

  SilentServer silent;
  form_->TCPClient.Port = silent.port;
  form_->TCPClient.ReadTimeout = 1500;
  const size_t before = NewLogLines().size();
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
  // A second tick while it runs starts none and leaves the timer as it is.
  form_->RefreshStatsTimer->start();
  form_->RefreshStatsTimerTimer(nullptr);
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  form_->RefreshStatsTimer->stop();

  // The road pressed now runs after the refresh.
  form_->teRemoteAccessPort->setText(QString::number(ServerPort()));
  form_->sbConnectClick(nullptr);
  {
    std::vector<std::string> lines = NewLogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(Count(lines, "--- Begin of connection section ---."), 0);
  }
  ASSERT_TRUE(WaitForRefresh(form_));
  QElapsedTimer waited;
  waited.start();
  auto roadDone = [&] {
    std::vector<std::string> lines = NewLogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    return Count(lines, "--- End of table section ---.") == 1;
  };
  while (!roadDone() && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(roadDone());
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_EQ(form_->TCPClient.Port, ServerPort());
}

// A tick that comes while a road shows its modal error box starts no worker.
TEST_F(MainWindowTest, TickDuringARoadsErrorBoxStartsNoWorker) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 20, 2);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(form_->RefreshStatsTimer->isActive());
  const int port = ServerPort();
  StopServer();
  bool tickedInsideRoad = false, started = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!frmMsgBox->isVisible() || tickedInsideRoad) return;
    tickedInsideRoad = true;
    form_->RefreshStatsTimerTimer(nullptr);
    started = TStatdeskMainForm::RefreshRunning();
  });
  probe.start(0);
  form_->teServerToConnect->setText(QStringLiteral("127.0.0.2"));
  Connect("127.0.0.1", std::to_string(port));
  probe.stop();
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_TRUE(tickedInsideRoad);
  EXPECT_FALSE(started);
}

// Closing the window while a refresh waits for the server: the window waits for the
// worker, which ends without touching what goes.
TEST_F(MainWindowTest, WindowDestroyedWhileARefreshRuns) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 20, 2);
  StartServer();
  OpenForm();
  Connect();
  SilentServer silent;
  form_->TCPClient.Port = silent.port;
  form_->TCPClient.ReadTimeout = 1000;
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
  CloseForm();
  EXPECT_FALSE(TStatdeskMainForm::RefreshRunning());
}

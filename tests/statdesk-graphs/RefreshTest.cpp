// The refresh timer's tick and worker on the real window: which ticks start a worker,
// a refresh that finds the server's month unchanged and one that finds it changed, a
// server that does not answer or trickles, no overlap of a refresh with the roads, the
// filter or an export, and a window closed while a refresh waits.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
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
#include "ScriptedServer.h"
#include "TCGauge.h"
#include "TDBGrid.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

namespace {

// Serves events until the worker has ended and its last step has run (bounded).
bool WaitForRefresh(TStatdeskMainForm* form, int boundMs = 20000) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < boundMs) {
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

// The server's answer to a size question about the month.
std::string SizeReply(const std::string& name, uint32_t size, int32_t records) {
  MESSAGE_BLOCK block{};
  std::strcpy(block.DBFileName, name.c_str());
  block.DBFileSize = size;
  block.DBFileSize2 = size;
  block.RecordCount = records;
  return ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, block);
}

// A refresh that finds the month changed: the change test's and the download's size
// replies, then the download reply and the file's bytes, the last turn paced by the
// caller (from the first byte after fast on).
std::vector<ScriptedServer::Turn> ChangedMonth(const std::string& path, size_t fast, size_t trickleBytes,
                                               int trickleMs) {
  const std::string content = testenv::ReadFile(path);
  const std::string name = std::filesystem::path(path).filename().string();
  const auto size = static_cast<uint32_t>(content.size());
  MESSAGE_BLOCK download{};
  std::strcpy(download.DBFileName, name.c_str());
  download.DBFileSize = size;
  return {{SizeReply(name, size, 999999)},
          {SizeReply(name, size, 999999)},
          {ScriptedServer::Reply(FETCHKIT_DB_FILE, download) + content, false, fast, trickleBytes, trickleMs}};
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

// A tick that comes while a road shows its modal error box starts no worker: the tick
// runs from inside the box's own loop, just before it is answered.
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
  boxes_->BeforeAnswer = [&] {
    tickedInsideRoad = true;
    form_->RefreshStatsTimerTimer(nullptr);
    started = TStatdeskMainForm::RefreshRunning();
  };
  form_->teServerToConnect->setText(QStringLiteral("127.0.0.2"));
  Connect("127.0.0.1", std::to_string(port));
  boxes_->BeforeAnswer = nullptr;
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_TRUE(tickedInsideRoad);
  EXPECT_FALSE(started);
}

// Closing the window while a refresh waits for a silent server, with the real
// time-outs: the exchange is cut at once and the window is gone within 2 s.
TEST_F(MainWindowTest, WindowDestroyedWhileARefreshRuns) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 20, 2);
  StartServer();
  OpenForm();
  Connect();
  SilentServer silent;
  form_->TCPClient.Port = silent.port;
  ASSERT_EQ(form_->TCPClient.ReadTimeout, 30000);
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
  QThread::msleep(300);  // the worker is waiting for the reply now
  QElapsedTimer closing;
  closing.start();
  CloseForm();
  EXPECT_LT(closing.elapsed(), 2000);
  EXPECT_FALSE(TStatdeskMainForm::RefreshRunning());
}

namespace {

// A refresh against a scripted server with the real time-outs: how long it took, and
// the log lines it wrote.
struct RefreshRun {
  double seconds = 0;
  bool ended = false;
  std::vector<std::string> lines;
};

RefreshRun RunRefresh(TStatdeskMainForm* form,
                      const std::function<std::vector<std::string>()>& logLines, int port) {
  form->TCPClient.Port = port;
  const size_t before = logLines().size();
  RefreshRun run;
  QElapsedTimer took;
  took.start();
  form->RefreshStatsTimerTimer(nullptr);
  run.ended = WaitForRefresh(form, 60000);
  run.seconds = took.elapsed() / 1000.0;
  run.lines = logLines();
  run.lines.erase(run.lines.begin(), run.lines.begin() + static_cast<long>(before));
  return run;
}

}  // namespace

// With the real time-outs, a refresh against a server that trickles its size reply, its
// file stream, or says nothing ends within its bound: no box, one log line naming the
// step, the timer on again. After the cut stream the queries are closed, so the totals,
// the gauge and the graph flags go back to their design values (the filter stays).
class SlowServerRefresh : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(SlowServerRefresh, EndsInItsBound) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 30);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  ASSERT_NE(form_->tpAllDocuments->text(), QStringLiteral("0"));
  const int userItem = form_->cbbFilterByUser->count() - 1;
  const QString userText = form_->cbbFilterByUser->itemText(userItem);
  {
    const QSignalBlocker blocker(form_->cbbFilterByUser);
    form_->cbbFilterByUser->setCurrentIndex(userItem);
  }
  UsageGraphsFilled = DistributionGraphsFilled = true;
  const std::string name = std::filesystem::path(path).filename().string();
  const auto size = static_cast<uint32_t>(std::filesystem::file_size(path));

  struct Case {
    const char* name;
    std::vector<ScriptedServer::Turn> turns;
    const char* step;
    const char* message;
    bool emptied;
  };
  std::vector<Case> cases;
  cases.push_back({"size reply trickled",
                   {{SizeReply(name, size, 999999), false, 0, 1, 200}},
                   "IsServerDataChanged",
                   "did not arrive whole within 30000 ms",
                   false});
  // 1 KiB every 800 ms: 38 KiB in 30 s, below the 64 KiB the stream needs.
  cases.push_back({"file stream trickled", ChangedMonth(path, 2080 + 4096, 1024, 800), "DownloadDatabase",
                   "fewer than 65536 bytes arrived in 30000 ms", true});
  cases.push_back({"silent", {{"", true}}, "IsServerDataChanged", "did not arrive whole within 30000 ms", false});
  const Case& c = cases[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(c.name);

  ScriptedServer scripted(c.turns);
  const RefreshRun run = RunRefresh(form_, [this] { return NewLogLines(); }, scripted.Port());
  ASSERT_TRUE(run.ended);
  EXPECT_GE(run.seconds, 29.5);
  EXPECT_LT(run.seconds, 40.0);
  EXPECT_TRUE(boxes_->Seen.empty());
  const std::string failure = std::string("CRefreshDataThread::Execute, ") + c.step + " failed. Message = ";
  ASSERT_EQ(Count(run.lines, failure), 1) << ::testing::PrintToString(run.lines);
  for (const std::string& line : run.lines)
    if (line.rfind(failure, 0) == 0) {
      EXPECT_NE(line.find(c.message), std::string::npos) << line;
    }
  if (c.emptied) {
    EXPECT_EQ(form_->dbgPrintedDocuments->RowCount(), 0);
    for (QLabel* panel : {form_->tpAllDocuments2, form_->tpAllBlockedDocuments, form_->tpAllUsers,
                          form_->tpAllPrinters, form_->tpAllDocuments, form_->tpAllPages, form_->tpColorDocuments,
                          form_->tpAllColorPages, form_->tpCostsSpent, form_->tpCostsSaved})
      EXPECT_EQ(panel->text(), QStringLiteral("0")) << panel->objectName().toStdString();
    EXPECT_EQ(form_->cgColorPrinting->Progress(), 0);
    EXPECT_EQ(form_->cgColorPrinting->MaxValue(), 100);
    EXPECT_FALSE(UsageGraphsFilled);
    EXPECT_FALSE(DistributionGraphsFilled);
    EXPECT_TRUE(LocalCopies().empty() || LocalCopies() == std::vector<std::string>{name + ".1"});
  } else {
    EXPECT_NE(form_->tpAllDocuments->text(), QStringLiteral("0"));
    EXPECT_TRUE(UsageGraphsFilled);
  }
  EXPECT_EQ(form_->cbbFilterByUser->currentText(), userText);
}

std::string SlowServerName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"TrickledSizeReply", "TrickledFileStream", "SilentServer"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(RealTimeOuts, SlowServerRefresh, ::testing::Values(0, 1, 2), SlowServerName);

// A filter chosen while a refresh downloads waits for its end: the copy being fetched is
// never opened early, no open fails, and the new copy is then shown with the filter.
// The received line names the size that the download brought.
TEST_F(MainWindowTest, FilterChangeDuringARefreshWaitsForIt) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 30);
  StartServer();
  OpenForm();
  Connect();
  const size_t size = std::filesystem::file_size(path);
  // The month on the server grows; the stream takes about two seconds.
  monthfile::AddJobs(path, "PrintedDocuments", monthfile::MixedJobs(now.wYear, now.wMonth, 100, 4));
  ScriptedServer scripted(ChangedMonth(path, 2080, std::filesystem::file_size(path) / 20 + 1, 100));
  form_->TCPClient.Port = scripted.Port();
  const size_t before = NewLogLines().size();
  auto since = [&] {
    std::vector<std::string> lines = NewLogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    return lines;
  };
  form_->RefreshStatsTimerTimer(nullptr);
  QElapsedTimer waited;
  waited.start();
  while (Count(since(), "Requesting file ") == 0 && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());

  const int index = form_->cbbFilterByUser->count() - 1;
  const std::string user = form_->cbbFilterByUser->itemText(index).toStdString();
  form_->cbbFilterByUser->setCurrentIndex(index);
  emit form_->cbbFilterByUser->activated(index);
  EXPECT_EQ(Count(since(), "TStatdeskMainForm::FillStatisticsPage"), 0);
  ASSERT_TRUE(WaitForRefresh(form_));
  QApplication::processEvents();
  waited.restart();
  while (waited.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 10);

  const std::vector<std::string> lines = since();
  for (const std::string& line : lines) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
  EXPECT_EQ(Count(lines, "File "), 1);
  EXPECT_EQ(Count(lines, "File " + std::filesystem::path(path).filename().string() + ", size = " +
                             std::to_string(std::filesystem::file_size(path)) + " received now."),
            1)
      << ::testing::PrintToString(lines);
  EXPECT_NE(std::filesystem::file_size(path), size);
  // The refresh's own fill, then the filter's, both on the new copy.
  EXPECT_EQ(Count(lines, "TStatdeskMainForm::FillStatisticsPage, SQLPrinted executed."), 2);
  EXPECT_EQ(form_->cbbFilterByUser->currentText().toStdString(), user);
  EXPECT_EQ(form_->dbgPrintedDocuments->RowCount(), monthfile::Count(path, "PrintedDocuments", user).Documents);
}

// An export chosen while a refresh runs waits for it: its save dialog shows only once
// the refresh has ended, and no refresh starts while the dialog is open.
TEST_F(MainWindowTest, ExportDuringARefreshWaitsForIt) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 30);
  StartServer();
  OpenForm();
  Connect();
  ScriptedServer scripted(ChangedMonth(path, 2080, std::filesystem::file_size(path) / 20 + 1, 100));
  form_->TCPClient.Port = scripted.Port();
  bool shown = false, refreshWhenShown = true, tickStarted = true;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    shown = true;
    refreshWhenShown = TStatdeskMainForm::RefreshRunning();
    form_->RefreshStatsTimerTimer(nullptr);
    tickStarted = TStatdeskMainForm::RefreshRunning();
    dialog->reject();
  });
  answer.start(5);
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
  form_->XMLFile1->trigger();
  EXPECT_FALSE(shown);
  ASSERT_TRUE(WaitForRefresh(form_));
  QElapsedTimer waited;
  waited.start();
  while (!shown && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(refreshWhenShown);
  EXPECT_FALSE(tickStarted);
}

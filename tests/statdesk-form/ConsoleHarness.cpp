/*
 * Implements the console test fixture declared in ConsoleHarness.h. SetUp builds the environment
 * only once per process, and builds new settings, a new data module, a new message box and a new
 * BoxAnswerer for each test. TearDown destroys the per-test objects, answerer first, and leaves
 * AppConfig and AppEnv for the next SetUp to replace. The answerer polls every 5 ms for the global
 * message box shown modally, records its texts and clicks its first button, so a box raised inside
 * Connect or a refresh never blocks the test. Helpers start an accounting server on the loopback
 * address over the test's month folder, open and close the main window through the globals the
 * form code reads, and report debug-log lines written after the count taken in SetUp.
 */
#include "ConsoleHarness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "AccountingServer.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "DemoMonthGenerator.h"
#include "MonthFile.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

namespace {

// A missing file gives an empty list, because getline fails at once on a stream that never opened.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The timer fires whenever this thread's event loop runs, including the nested loop of a modal
// box, and that is how boxes get answered during blocking calls.
BoxAnswerer::BoxAnswerer() {
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Poll);
  timer_.start(5);
}

// Acts only when the box exists, is visible, is modal and is the active modal widget, so a box
// lying behind another modal window is left alone. The screenshot path is cleared after one save,
// and BeforeAnswer runs inside the modal loop before the click.
void BoxAnswerer::Poll() {
  if (!frmMsgBox || !frmMsgBox->isVisible() || !frmMsgBox->isModal()) return;
  if (QApplication::activeModalWidget() != frmMsgBox) return;
  Seen.push_back({frmMsgBox->lblCaption->text().toStdString(), frmMsgBox->lblMessage->text().toStdString(), true});
  if (!ScreenshotPath.empty()) {
    frmMsgBox->grab().save(QString::fromStdString(ScreenshotPath));
    ScreenshotPath.clear();
  }
  if (BeforeAnswer) BeforeAnswer();
  frmMsgBox->btnYesOK->click();
}

// The environment is made only once per process, while the settings are made new for each test.
// The log line count is taken after they are made, so NewLogLines sees only this test's lines.
void MainWindowTest::SetUp() {
  if (!AppEnv) {
    AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
    // The log lands in the program folder, which parallel test processes share: this
    // process writes into a folder of its own.
    AppEnv->ProgramFolder = testenv::MakeDir("program");
  }
  delete AppConfig;  // the previous test's
  AppConfig = new CStandAloneConfig(AppEnv);
  logLinesBefore_ = ReadLines(AppConfig->DebugLogPath()).size();
  CreateDataModule();
  frmMsgBox = new TfrmMsgBox(nullptr);
  dataDir_ = testenv::MakeDir("months");
  boxes_ = std::make_unique<BoxAnswerer>();
}

// The answerer goes first, so no later poll acts on the windows torn down below.
void MainWindowTest::TearDown() {
  boxes_.reset();
  if (form_) {
    delete form_;
    form_ = nullptr;
    // The global pointer is cleared together with form_, so no code reaches the deleted window
    // through it.
    StatdeskMainForm = nullptr;
  }
  delete RemoteAccess;
  RemoteAccess = nullptr;
  delete frmMsgBox;
  frmMsgBox = nullptr;
  DestroyDataModule();
  StopServer();
  // AppConfig and AppEnv stay, as they do in the console.
}

// Port 0 lets the server pick a free port; ServerPort reports the one it took.
void MainWindowTest::StartServer(const std::map<std::string, std::string>& denied) {
  ServerOptions options;
  options.dataFolder = dataDir_;
  options.listenHost = "127.0.0.1";
  options.listenPort = 0;
  options.denied = denied;
  server_ = std::make_unique<AccountingServer>(options, 5000);
  server_->Start();
}

void MainWindowTest::StopServer() {
  if (server_) server_->Stop();
  server_.reset();
}

// Gives 0 when no server runs.
int MainWindowTest::ServerPort() const { return server_ ? server_->Port() : 0; }

// The global is set before show, and processing events lets show-time handling, such as reading
// the settings, finish before the test goes on.
TStatdeskMainForm* MainWindowTest::OpenForm() {
  form_ = new TStatdeskMainForm(nullptr);
  StatdeskMainForm = form_;
  form_->show();
  QApplication::processEvents();
  return form_;
}

// close() runs the window's own close path, which writes the settings, before the window is
// deleted; the remote-access object is dropped as well.
void MainWindowTest::CloseForm() {
  form_->close();
  QApplication::processEvents();
  delete form_;
  form_ = nullptr;
  StatdeskMainForm = nullptr;
  delete RemoteAccess;
  RemoteAccess = nullptr;
}

void MainWindowTest::RestartSettings() {
  delete AppConfig;
  AppConfig = new CStandAloneConfig(AppEnv);
}

// An empty port means this fixture's server. A failed ASSERT here returns only from this helper,
// so the calling test goes on unless it checks for fatal failures.
void MainWindowTest::Connect(const std::string& server, const std::string& port) {
  form_->teServerToConnect->setText(QString::fromStdString(server));
  form_->teRemoteAccessPort->setText(port.empty() ? QString::number(ServerPort()) : QString::fromStdString(port));
  ASSERT_TRUE(form_->sbConnect->isEnabled());
  QTest::mouseClick(form_->sbConnect, Qt::LeftButton);
  QApplication::processEvents();
}

std::string MainWindowTest::MonthPath(int year, int month) const {
  return dataDir_ + "/" + monthfile::FileName(year, month);
}

// The user and printer counts are fixed; only the year, the month, the job counts and the seed
// vary per call.
std::string MainWindowTest::WriteMonth(int year, int month, int printed, int blocked, unsigned seed) {
  const std::string path = MonthPath(year, month);
  DemoMonthOptions options;
  options.year = year;
  options.month = month;
  options.jobs = printed;
  options.blocked = blocked;
  options.users = 12;
  options.printers = 5;
  options.seed = seed;
  DemoMonthGenerator::Write(options, path);
  return path;
}

// Drops the first 24 characters of each line as its time stamp. A line of 24 characters or fewer
// becomes an empty string, so the line count still matches.
std::vector<std::string> MainWindowTest::NewLogLines() const {
  std::vector<std::string> all = ReadLines(AppConfig->DebugLogPath());
  std::vector<std::string> lines;
  for (size_t i = logLinesBefore_; i < all.size(); ++i) lines.push_back(all[i].size() > 24 ? all[i].substr(24) : "");
  return lines;
}

// No remote-access object gives an empty list. The error_code makes a missing folder give an empty
// list instead of throwing, names containing ".part" anywhere are skipped, and the result is
// sorted.
std::vector<std::string> MainWindowTest::LocalCopies() const {
  std::vector<std::string> names;
  if (!RemoteAccess) return names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(RemoteAccess->ClientTempFolder, ec))
    if (entry.is_regular_file() && entry.path().filename().string().find(".part") == std::string::npos)
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SYSTEMTIME MainWindowTest::Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

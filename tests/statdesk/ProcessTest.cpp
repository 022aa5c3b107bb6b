// The built programs started as a user starts them: the console's "-UV" switch, its
// single instance, the process id it records while it runs, its normal close and its
// start failures; a damaged settings file at the start of both programs; the end of
// both by SIGTERM, SIGINT and SIGHUP as a close of their window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <optional>
#include <string>
#include <vector>

#include "AccountingServer.h"
#include "DemoMonthGenerator.h"
#include "RegistryStore.h"
#include "SystemTime.h"
#include "TestEnv.h"
#include "XServer.h"

namespace {

const char kAppKey[] = "Software\\Movrani\\Movra Tallivex Server";

std::optional<uint32_t> RecordedPid() {
  try {
    return registry::GetDWord(registry::Hive::CurrentUser, kAppKey, "ModulePID");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class ConsoleProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = QString::fromStdString(testenv::BinDir() + "/Statdesk");
    ASSERT_TRUE(std::filesystem::exists(program_.toStdString())) << program_.toStdString();
    // A runtime folder of this test's own, so that its lock file tells what it saw.
    runtimeDir_ = testenv::MakeDir("runtime");
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir_));
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    registry::DeleteValue(registry::Hive::CurrentUser, kAppKey, "ModulePID");
  }

  void TearDown() override {
    for (QProcess* p : started_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
      delete p;
    }
  }

  QProcess* Start(const QStringList& arguments) {
    auto* p = new QProcess;
    started_.push_back(p);
    p->setProcessEnvironment(env_);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program_, arguments);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // Waits until the console has recorded its process id (it has then taken the
  // single-instance lock); false when it did not within 20 s or ended.
  static bool WaitUntilRunning(QProcess* p) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      if (p->state() == QProcess::NotRunning) return false;
      if (RecordedPid() == static_cast<uint32_t>(p->processId())) return true;
      p->waitForFinished(100);
    }
    return false;
  }

  bool LockFileMade() const {
    return std::filesystem::exists(runtimeDir_ + "/Statdesk.lock");
  }

  // Runs the programs on a private X server, where their windows can be closed.
  bool OnDisplay(XServer& x) {
    if (x.Display().empty()) return false;
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("DISPLAY", QString::fromStdString(x.Display()));
    return true;
  }

  // A cache folder of this test's own: the temporary folder and the downloads go there.
  std::string OwnCache() {
    const std::string cache = testenv::MakeDir("cache");
    env_.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
    return cache;
  }

  QString program_;
  std::string runtimeDir_;
  QProcessEnvironment env_;
  std::vector<QProcess*> started_;
};

TEST_F(ConsoleProcess, SwitchUVInAnyCaseWaitsTwoSecondsAndEndsWithoutStarting) {
  for (const char* sw : {"-UV", "-uv", "-Uv"}) {
    SCOPED_TRACE(sw);
    QElapsedTimer t;
    t.start();
    QProcess* p = Start({sw});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_GE(t.elapsed(), 1900) << "it waits 2 s before it ends";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    // It ends before the single-instance lock and the process id: no console started.
    EXPECT_FALSE(LockFileMade());
    EXPECT_FALSE(RecordedPid().has_value());
  }
}

TEST_F(ConsoleProcess, OtherArgumentTextsStartAnOrdinaryConsole) {
  const QStringList cases[] = {{"-UV", "x"}, {"-UV "}, {"/UV"}, {"-U", "V"}};
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join('|').toStdString());
    QProcess* p = Start(args);
    EXPECT_TRUE(WaitUntilRunning(p));
    EXPECT_TRUE(LockFileMade());
    p->kill();
    p->waitForFinished(10000);
  }
}

TEST_F(ConsoleProcess, SecondConsoleEndsAtOnceWhileTheFirstRuns) {
  QProcess* first = Start({});
  ASSERT_TRUE(WaitUntilRunning(first));
  const uint32_t firstPid = static_cast<uint32_t>(first->processId());

  QProcess* second = Start({});
  ASSERT_TRUE(second->waitForFinished(15000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);

  // The first keeps running, its process id still recorded.
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(RecordedPid(), firstPid);

  // The switch is tested before the lock: it still waits and ends with 0.
  QElapsedTimer t;
  t.start();
  QProcess* uv = Start({"-uv"});
  ASSERT_TRUE(uv->waitForFinished(20000));
  EXPECT_GE(t.elapsed(), 1900);
  EXPECT_EQ(uv->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(RecordedPid(), firstPid);
}

TEST_F(ConsoleProcess, FailureWhileMakingTheWindowsEndsWithZeroAndNoRecord) {
  // The download folder's place is taken by a file: the main window cannot be made.
  const std::string cache = testenv::MakeDir("cache");
  std::filesystem::create_directories(cache + "/Movrani/Temp");
  testenv::WriteFile(cache + "/Movrani/Temp/Fetchkit", "not a folder");
  env_.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
  QProcess* p = Start({});
  ASSERT_TRUE(p->waitForFinished(20000)) << "no message loop runs";
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_FALSE(RecordedPid().has_value()) << "the process id is cleared in the shut-down";
  EXPECT_TRUE(LockFileMade()) << "it got as far as the single-instance lock";
  // The console's error report with code 999 and the failure's message.
  const std::string report = testenv::ReadFile(cache + "/Movrani/Temp/msg.txt");
  EXPECT_NE(report.find("Error code : 999\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Error Details : CRemoteAccess: can't create the folder " + cache + "/Movrani/Temp/Fetchkit"),
            std::string::npos)
      << report;
}

TEST_F(ConsoleProcess, NormalCloseEndsWithZeroClearsTheRecordAndTheDownloadedCopies) {
  XServer x;
  if (!OnDisplay(x)) GTEST_SKIP() << "Xvfb did not start";
  const std::string downloads = OwnCache() + "/Movrani/Temp/Fetchkit";
  std::filesystem::create_directories(downloads);
  for (const char* copy : {"2026-11.mdb.1", "2026-12.mdb.2"}) testenv::WriteFile(downloads + "/" + copy, "copy");
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "ServerToConnect", "srv.example");

  QProcess* p = Start({});
  ASSERT_TRUE(WaitUntilRunning(p));
  const unsigned window = x.FindWindow("Vantagio Console", 20000);
  ASSERT_NE(window, 0u) << "the main window is not on the display";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 2) << "the copies are there while it runs";

  ASSERT_TRUE(x.Close(window));
  ASSERT_TRUE(p->waitForFinished(20000)) << "the close did not end the console";
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
  EXPECT_FALSE(RecordedPid().has_value()) << "the process id is cleared";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 0) << "the downloaded copies are deleted";
  // The settings were written at the close.
  EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kAppKey, "ServerToConnect"), "srv.example");
  EXPECT_EQ(registry::GetDWord(registry::Hive::CurrentUser, kAppKey, "RemoteAccessPort"), 8099u);
}

TEST_F(ConsoleProcess, FailureBeforeTheGuardedStartIsShownInABoxOnADisplay) {
  XServer x;
  if (!OnDisplay(x)) GTEST_SKIP() << "Xvfb did not start";
  const std::string root = testenv::MakeDir("broken");
  testenv::WriteFile(root + "/cache", "not a folder");
  env_.insert("XDG_CACHE_HOME", QString::fromStdString(root + "/cache"));
  QProcess* p = Start({});
  const unsigned box = x.FindWindow("Statdesk", 20000);
  ASSERT_NE(box, 0u) << "no box on the display";
  EXPECT_EQ(p->state(), QProcess::Running) << "the box waits for the user";
  ASSERT_TRUE(x.Close(box));
  ASSERT_TRUE(p->waitForFinished(20000));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 1);
  EXPECT_FALSE(LockFileMade());
}

TEST_F(ConsoleProcess, FailureBeforeTheGuardedStartEndsWithItsMessage) {
  // The temporary folder cannot be made: the environment object fails.
  const std::string root = testenv::MakeDir("broken");
  testenv::WriteFile(root + "/cache", "not a folder");
  env_.insert("XDG_CACHE_HOME", QString::fromStdString(root + "/cache"));
  QProcess* p = Start({});
  ASSERT_TRUE(p->waitForFinished(20000));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "no abort";
  EXPECT_EQ(p->exitCode(), 1);
  EXPECT_FALSE(LockFileMade());
}

// Damaged settings files at start. "-UV" and a second console leave them alone; the
// running console moves the user's aside and leaves the machine's in place.
const char kCutLine[] = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"b";
const char kBadByte[] = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"a\"=\"\xff\"\n";

std::vector<std::string> DamagedCopies() {
  std::vector<std::string> found;
  const std::string dir = std::filesystem::path(registry::HiveFile(registry::Hive::CurrentUser)).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// Waits until a damaged copy appears; false when none did within 20 s.
bool WaitForDamagedCopy(QProcess* p) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    if (!DamagedCopies().empty()) return true;
    if (p->state() == QProcess::NotRunning) return false;
    p->waitForFinished(100);
  }
  return false;
}

TEST_F(ConsoleProcess, OnlyTheRunningConsoleMovesADamagedSettingsFileAside) {
  const std::string user = registry::HiveFile(registry::Hive::CurrentUser);
  const std::string machine = registry::HiveFile(registry::Hive::LocalMachine);
  testenv::WriteFile(user, kCutLine);
  testenv::WriteFile(machine, kBadByte);

  QProcess* uv = Start({"-UV"});
  ASSERT_TRUE(uv->waitForFinished(20000));
  EXPECT_EQ(uv->exitCode(), 0);
  EXPECT_TRUE(DamagedCopies().empty()) << "-UV moved the settings file";
  EXPECT_EQ(testenv::ReadFile(user), kCutLine);

  QProcess* first = Start({});
  ASSERT_TRUE(WaitForDamagedCopy(first));
  std::vector<std::string> copies = DamagedCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(testenv::ReadFile(copies[0]), kCutLine) << "kept whole";
  EXPECT_EQ(testenv::ReadFile(machine), kBadByte) << "the machine's file stays in place";
  // The process id goes into the fresh store.
  ASSERT_TRUE(WaitUntilRunning(first));

  // A second console meeting a damaged file leaves it as it is.
  testenv::WriteFile(user, kCutLine);
  QProcess* second = Start({});
  ASSERT_TRUE(second->waitForFinished(15000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(DamagedCopies().size(), 1u);
  EXPECT_EQ(testenv::ReadFile(user), kCutLine);
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ConsoleProcess, WirepostMovesADamagedSettingsFileAsideAtStart) {
  const std::string user = registry::HiveFile(registry::Hive::CurrentUser);
  const std::string machine = registry::HiveFile(registry::Hive::LocalMachine);
  for (const std::string& damaged : {std::string(), std::string(kCutLine),
                                     std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"\xc3(\"\n")}) {
    SCOPED_TRACE(damaged);
    for (const std::string& copy : DamagedCopies()) std::filesystem::remove(copy);
    testenv::WriteFile(user, damaged);
    testenv::WriteFile(machine, kBadByte);
    auto* p = new QProcess;
    started_.push_back(p);
    p->setProcessEnvironment(env_);
    p->start(QString::fromStdString(testenv::BinDir() + "/Wirepost"), {});
    ASSERT_TRUE(p->waitForStarted(10000));
    ASSERT_TRUE(WaitForDamagedCopy(p));
    std::vector<std::string> copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testenv::ReadFile(copies[0]), damaged);
    EXPECT_FALSE(std::filesystem::exists(user));
    EXPECT_EQ(testenv::ReadFile(machine), kBadByte);
    p->kill();
    p->waitForFinished(10000);
  }
  std::filesystem::remove(machine);
}

}  // namespace

namespace {

// Whether the process has a handler of its own for the signal (it catches it).
bool Catches(qint64 pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1u;
  return false;
}

// Waits up to 20 s until the process catches the signal; false when it never did.
bool WaitUntilCatching(QProcess* p, int sig) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    if (p->state() == QProcess::NotRunning) return false;
    if (Catches(p->processId(), sig)) return true;
    p->waitForFinished(100);
  }
  return false;
}

// Presses and releases the first mouse button at (x, y) of a window through the X
// server's test extension, as the user's mouse does.
bool ClickAt(const std::string& display, unsigned window, int x, int y) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool ok = !xcb_connection_has_error(c);
  if (ok) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr);
    ok = at != nullptr;
    if (at) {
      xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
      xcb_flush(c);
      QThread::msleep(100);
      xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      xcb_flush(c);
      QThread::msleep(50);
      xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      // A round trip: the server has taken them.
      free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      free(at);
    }
  }
  xcb_disconnect(c);
  return ok;
}

size_t FilesIn(const std::string& folder) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

// Waits up to 20 s until the folder holds a file.
bool WaitForFile(QProcess* p, const std::string& folder) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    if (FilesIn(folder) > 0) return true;
    if (p->state() == QProcess::NotRunning) return false;
    p->waitForFinished(100);
  }
  return false;
}

const struct {
  int number;
  const char* name;
} kEndSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

class SignalledProcess : public ConsoleProcess {
 protected:
  // The program runs from a copy of its own with what lies beside it (the crash
  // reporter, the language files), so that its logs stay in a private folder.
  void UseCopy(const char* name) {
    const std::string folder = testenv::MakeDir("bin");
    for (const std::string& part : {std::string(name), std::string("crash-reporter"), std::string("lng")}) {
      const std::string from = testenv::BinDir() + "/" + part;
      if (std::filesystem::exists(from))
        std::filesystem::copy(from, folder + "/" + part, std::filesystem::copy_options::recursive);
    }
    program_ = QString::fromStdString(folder + "/" + name);
  }
};

}  // namespace

// Each of the three signals, once the console has loaded the month from the accounting
// server: the console ends as when its window is closed: exit status 0, the settings
// written, the downloaded copy deleted, the process id cleared.
TEST_F(SignalledProcess, ConsoleEndsBySignalAsByItsCloseButton) {
  XServer x;
  if (!OnDisplay(x)) GTEST_SKIP() << "Xvfb did not start";
  UseCopy("Statdesk");
  const std::string downloads = OwnCache() + "/Movrani/Temp/Fetchkit";
  const std::string months = testenv::MakeDir("months");
  SYSTEMTIME now;
  GetLocalTime(&now);
  DemoMonthOptions month;
  month.year = now.wYear;
  month.month = now.wMonth;
  month.jobs = 50;
  month.users = 5;
  month.printers = 3;
  char name[32];
  std::snprintf(name, sizeof name, "Tallivex-%04d-%02d.db", month.year, month.month);
  DemoMonthGenerator::Write(month, months + "/" + name);
  ServerOptions options;
  options.dataFolder = months;
  options.listenPort = 0;
  AccountingServer server(options, 5000);
  server.Start();

  for (const auto& sig : kEndSignals) {
    SCOPED_TRACE(sig.name);
    registry::SetString(registry::Hive::CurrentUser, kAppKey, "ServerToConnect", "127.0.0.1");
    registry::SetDWord(registry::Hive::CurrentUser, kAppKey, "RemoteAccessPort", static_cast<uint32_t>(server.Port()));
    // Written by the close only.
    registry::DeleteValue(registry::Hive::CurrentUser, kAppKey, "ColumnFlags");

    QProcess* p = Start({});
    ASSERT_TRUE(WaitUntilRunning(p));
    const unsigned window = x.FindWindow("Vantagio Console", 20000);
    ASSERT_NE(window, 0u) << "the main window is not on the display";
    ASSERT_TRUE(WaitUntilCatching(p, sig.number)) << "the console does not handle " << sig.name;
    // The connect button, right of the port field.
    ASSERT_TRUE(ClickAt(x.Display(), window, 421 + 15, 32 + 10));
    ASSERT_TRUE(WaitForFile(p, downloads)) << "no month downloaded";
    EXPECT_FALSE(registry::GetBinary(registry::Hive::CurrentUser, kAppKey, "ColumnFlags").has_value());

    ASSERT_EQ(kill(static_cast<pid_t>(p->processId()), sig.number), 0);
    ASSERT_TRUE(p->waitForFinished(20000)) << "the signal did not end the console";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    EXPECT_FALSE(RecordedPid().has_value()) << "the process id is cleared";
    EXPECT_EQ(FilesIn(downloads), 0u) << "the downloaded copy is deleted";
    EXPECT_TRUE(registry::GetBinary(registry::Hive::CurrentUser, kAppKey, "ColumnFlags").has_value())
        << "the settings were not written";
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kAppKey, "ServerToConnect"), "127.0.0.1");
  }
  server.Stop();
}

// A signal while the connect road waits on a silent server: the close waits for the
// road's end, and a second signal meanwhile ends the console at once.
TEST_F(SignalledProcess, SecondSignalDuringTheCloseEndsTheConsoleAtOnce) {
  XServer x;
  if (!OnDisplay(x)) GTEST_SKIP() << "Xvfb did not start";
  UseCopy("Statdesk");
  OwnCache();
  int port = 0;
  const int silent = testenv::ListenOnLoopback(4, &port);
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "ServerToConnect", "127.0.0.1");
  registry::SetDWord(registry::Hive::CurrentUser, kAppKey, "RemoteAccessPort", static_cast<uint32_t>(port));

  QProcess* p = Start({});
  ASSERT_TRUE(WaitUntilRunning(p));
  const unsigned window = x.FindWindow("Vantagio Console", 20000);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntilCatching(p, SIGTERM));
  ASSERT_TRUE(ClickAt(x.Display(), window, 421 + 15, 32 + 10));
  QThread::msleep(1000);  // the road waits for the access reply (30 s at most)
  ASSERT_EQ(kill(static_cast<pid_t>(p->processId()), SIGTERM), 0);
  EXPECT_FALSE(p->waitForFinished(1500)) << "the first signal ended the console before its road";
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(kill(static_cast<pid_t>(p->processId()), SIGTERM), 0);
  ASSERT_TRUE(p->waitForFinished(10000));
  EXPECT_LT(t.elapsed(), 5000) << "the second signal waited for the road";
  EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
  close(silent);
}

// Wirepost ends by each of the three signals as when its window is closed: exit status 0.
TEST_F(SignalledProcess, WirepostEndsBySignalAsByItsCloseButton) {
  UseCopy("Wirepost");
  for (const auto& sig : kEndSignals) {
    SCOPED_TRACE(sig.name);
    QProcess* p = Start({});
    ASSERT_TRUE(WaitUntilCatching(p, sig.number)) << "Wirepost does not handle " << sig.name;
    ASSERT_EQ(kill(static_cast<pid_t>(p->processId()), sig.number), 0);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
  }
}

// The built programs started as a user starts them: the console's "-UV" switch, its
// single instance, the process id it records while it runs, its normal close and its
// start failures; a damaged settings file at the start of both programs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RegistryStore.h"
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

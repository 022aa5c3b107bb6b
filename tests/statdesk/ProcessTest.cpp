// The built console started as a user starts it: the "-UV" switch, the single
// instance, and the process id it records while it runs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <optional>
#include <string>

#include "RegistryStore.h"
#include "TestEnv.h"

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

}  // namespace

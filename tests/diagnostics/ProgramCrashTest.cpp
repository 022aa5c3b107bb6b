// Both programs run from a copy of their folder (so that the folder is the error-log
// folder) with a sendmail stub on the PATH and a recipient set: killed by SIGSEGV, and
// started without a display they can reach.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CrashTestSupport.h"
#include "ProcessStarter.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

using crashtest::Attachment;
using crashtest::CatchesSegv;
using crashtest::WaitFor;

// file is the executable name, used for the copy, the log names and the frame check. appName forms
// the registry key and the mail subject.
struct Program {
  const char* file;
  const char* appName;
};

class ProgramCrashTest : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramCrashTest, SigsegvIsReportedAndMailedAndEndsWithTheSignal) {
  const Program& p = GetParam();
  const std::string folder = testenv::MakeDir("installed");
  // The program runs from this copy next to crash-reporter and regedit, so the copied folder is
  // also its error-log folder.
  for (const char* file : {p.file, "crash-reporter", "regedit"})
    fs::copy_file(testenv::BinDir() + "/" + file, folder + "/" + file);
  const std::string stub = testenv::MakeDir("path");
  const std::string mailbox = stub + "/mailbox.txt";
  // The stub exits with 9 unless its first argument is "-t". It writes the mail to a .part file
  // and renames it, so the mailbox appears only when it is complete.
  testenv::WriteFile(stub + "/sendmail", "#!/bin/sh\n[ \"$1\" = \"-t\" ] || exit 9\ncat > '" + mailbox + ".part'\n"
                                         "mv '" + mailbox + ".part' '" + mailbox + "'\n");
  chmod((stub + "/sendmail").c_str(), 0700);
  const std::string key = std::string("Software\\Movrani\\") + p.appName;
  registry::SetString(registry::Hive::CurrentUser, key, "BugReportAddress", "support@example.com");
  registry::SetString(registry::Hive::LocalMachine, key, "Marker", "x");  // both branches exist

  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (stub + ":" + path).c_str(), 1);
  unsetenv("MOVRANI_SENDMAIL");
  unsetenv("MOVRANI_REGEDIT");
  int pid = ProcessStarter::Start(folder + "/" + p.file, {});
  setenv("PATH", path.c_str(), 1);
  ASSERT_GT(pid, 0);
  // The signal is sent only after CatchesSegv(pid) holds, within 30 s.
  ASSERT_TRUE(WaitFor([&] { return CatchesSegv(pid); }, 30000));
  ::kill(pid, SIGSEGV);
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000));
  // The child must end by SIGSEGV itself, not by a normal exit after writing the report.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  // The mail can arrive after the process has died, so the wait for the renamed mailbox is longer.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(mailbox); }, 45000));
  const std::string mail = testenv::ReadFile(mailbox);
  EXPECT_NE(mail.find("To: support@example.com\r\n"), std::string::npos);
  EXPECT_NE(mail.find(std::string("Subject: (!) Bug report for ") + p.appName + " v"), std::string::npos);
  const std::string log = Attachment(mail, std::string(p.file) + ".elf");
  EXPECT_NE(log.find("Exception : SIGSEGV (signal 11)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Process ID : " + std::to_string(pid) + "\n"), std::string::npos) << log;
  size_t stack = log.find("\nCall Stack :\n");
  ASSERT_NE(stack, std::string::npos) << log;
  // The program's own frames are named with their source lines, down to main.
  const std::string frames = log.substr(stack);
  // Expects a frame for main with file and line in parentheses, followed by the executable name in
  // brackets.
  EXPECT_TRUE(std::regex_search(frames, std::regex(std::string(" main \\([^)]+:[0-9]+\\) \\[") + p.file + "\\]\n")))
      << log;
  EXPECT_NE(Attachment(mail, "sysenv.log").find(std::string("Module : ") + p.file + "\n"), std::string::npos);
  EXPECT_NE(Attachment(mail, "sysinfo.log").find("System Information Report"), std::string::npos);
  EXPECT_NE(mail.find("-HKCU.reg\""), std::string::npos);
  EXPECT_NE(mail.find("-HKLM.reg\""), std::string::npos);
}

// Each instance is named after its executable, for example "Statdesk".
INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramCrashTest,
                         ::testing::Values(Program{"Statdesk", "Movra Tallivex Server"},
                                           Program{"Wirepost", "Movra Wirepost (Tallivex Edition)"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.file); });

}  // namespace

namespace {

// A loopback port of the X display range where nothing listens: bound, never listening,
// so a connection to it is refused. The display number through *display.
int RefusingDisplay(int* display) {
  // Tries display numbers 50 to 399 on port 6000+n. A port already taken fails bind and is
  // skipped; -1 means none was free. SOCK_CLOEXEC keeps the socket out of the started program.
  for (int n = 50; n < 400; ++n) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(6000 + n));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      *display = n;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

class NoDisplayTest : public ::testing::TestWithParam<Program> {};

TEST_P(NoDisplayTest, WithoutADisplayTheStartFailsWithOneLineAndNoReport) {
  const Program& p = GetParam();
  int display = 0;
  const int refusing = RefusingDisplay(&display);
  ASSERT_GE(refusing, 0);
  crashtest::Mailbox mailbox;
  const std::string key = std::string("Software\\Movrani\\") + p.appName;
  registry::SetString(registry::Hive::CurrentUser, key, "BugReportAddress", "support@example.com");
  // Runs once with DISPLAY unset and once with DISPLAY set to the refusing port; each run uses a
  // fresh copied folder.
  for (const std::string& shown : {std::string(), "127.0.0.1:" + std::to_string(display)}) {
    SCOPED_TRACE(shown.empty() ? "no DISPLAY" : "a display that refuses");
    const std::string folder = testenv::MakeDir("installed");
    for (const char* file : {p.file, "crash-reporter", "regedit"})
      fs::copy_file(testenv::BinDir() + "/" + file, folder + "/" + file);
    const std::vector<std::string> installed = crashtest::Names(folder);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every display and session hint, plus both variables beginning with MOVRANI_, so the
    // program can reach no display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "MOVRANI_SENDMAIL",
                             "MOVRANI_CRASH_REPORTER"})
      env.remove(QString::fromLatin1(name));
    if (!shown.empty()) env.insert("DISPLAY", QString::fromStdString(shown));
    env.insert("PATH", QString::fromStdString(mailbox.Folder()) + ":" + env.value("PATH"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString(folder + "/" + p.file), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // The start must fail with exit code 1 and write exactly one line to stderr, beginning with
    // the program name and "cannot open the display ".
    EXPECT_EQ(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(said.startsWith(QString::fromLatin1(p.file) + ": cannot open the display ")) << said.toStdString();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.endsWith('\n')) << said.toStdString();
    // No report of any kind: give one the time it would take.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(crashtest::Names(folder), installed);
    EXPECT_TRUE(mailbox.Mails().empty());
    // No ModulePID value is written under the program's key either.
    EXPECT_FALSE(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID").has_value());
  }
  ::close(refusing);
}

TEST(ConsoleSwitchTest, NeedsNoDisplay) {
  const std::string folder = testenv::MakeDir("installed");
  fs::copy_file(testenv::BinDir() + "/Statdesk", folder + "/Statdesk");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
    env.remove(QString::fromLatin1(name));
  QProcess program;
  program.setProcessEnvironment(env);
  // With the "-uV" switch, Statdesk must exit 0 and write nothing to stderr, even with every
  // display variable removed.
  program.start(QString::fromStdString(folder + "/Statdesk"), {QStringLiteral("-uV")});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, NoDisplayTest,
                         ::testing::Values(Program{"Statdesk", "Movra Tallivex Server"},
                                           Program{"Wirepost", "Movra Wirepost (Tallivex Edition)"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.file); });

}  // namespace

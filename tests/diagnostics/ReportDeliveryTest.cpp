// Reports that must arrive whole whatever the circumstances: crashes close together in
// one folder, a crash log that cannot be written, no HOME, a dialog nobody answers, a
// scheduler that wants a password, and what each report says of the crashed program.
// The probe program crashes; a mail program on the PATH keeps every mail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../sharedcore/AccountHome.h"
#include "../sharedcore/CupsScheduler.h"
#include "CrashTestSupport.h"
#include "ProcessStarter.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using crashtest::Attachment;
using crashtest::AttachmentNames;
using crashtest::Body;
using crashtest::CatchesSegv;
using crashtest::Mailbox;
using crashtest::Names;
using crashtest::WaitFor;
using crashtest::WaitStatus;

// Key() appends this name to the registry path under which every value the tests set is stored.
const char kConsoleName[] = "Movra Tallivex Server";
// A separator of 74 dashes and a newline. A single-record crash log holds exactly one, at its very
// start. Three in a row in a report mean the two blocks between them came out empty.
const std::string kSep = std::string(74, '-') + "\n";

// Counts non-overlapping matches by restarting each search just past the last one: Count("a-a-a",
// "a") is 3, while Count("aaa", "aa") is 1.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The one crash-log attachment of a mail ("" when there is none or more than one).
std::string CrashLogOf(const std::string& mail, std::string* name = nullptr) {
  // found keeps the last matching name, but count alone decides whether anything is returned.
  std::string found;
  int count = 0;
  for (const std::string& n : AttachmentNames(mail))
    if (n.size() > 4 && n.substr(n.size() - 4) == ".elf") {
      found = n;
      ++count;
    }
  if (count != 1) return "";
  // name is filled only when exactly one crash log was found. With none or several, it keeps what
  // the caller put in it.
  if (name) *name = found;
  return Attachment(mail, found);
}

// Each test gets a fresh program folder, a report address, and a PATH whose first folder is the
// mailbox's, so the probe's mails land in mailbox_.
class ReportDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testenv::MakeDir("program");
    setenv("MOVRANI_REGEDIT", REGEDIT_PATH, 1);
    setenv("MOVRANI_CRASH_REPORTER", CRASH_REPORTER_PATH, 1);
    // The same value goes into both hives so that the key exists in each before any probe runs.
    for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine})
      registry::SetString(hive, Key(), "Marker", "x");
    registry::SetString(registry::Hive::CurrentUser, Key(), "BugReportAddress", "support@example.com");
    // Saved for TearDown. An unset PATH falls back to the usual system folders so the probe can
    // still find other programs.
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (mailbox_.Folder() + ":" + path_).c_str(), 1);
    // Cleared so no earlier setting of this variable is in effect while the probe runs.
    unsetenv("MOVRANI_SENDMAIL");
  }
  void TearDown() override {
    // Undoes SetUp except for the Marker values, which stay in both hives.
    setenv("PATH", path_.c_str(), 1);
    unsetenv("MOVRANI_REGEDIT");
    unsetenv("MOVRANI_CRASH_REPORTER");
    registry::DeleteValue(registry::Hive::CurrentUser, Key(), "BugReportAddress");
  }
  static std::string Key() { return std::string("Software\\Movrani\\") + kConsoleName; }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void. A failed start still hands the bad pid back to the caller.
  static int Start(const std::string& folder, const std::string& mode, const std::string& program = CRASH_PROBE_PATH) {
    int pid = ProcessStarter::Start(program, {folder, mode});
    EXPECT_GT(pid, 0);
    return pid;
  }
  // Starts an idle probe and ends it with SIGSEGV once its reporter is set up.
  static void CrashIdle(const std::string& folder, int* pid, const std::string& program = CRASH_PROBE_PATH) {
    *pid = Start(folder, "idle", program);
    // A SIGSEGV sent before the handler is in place would end the probe by the default action with
    // no report, so the handler and the ready file are both awaited first.
    ASSERT_TRUE(WaitFor([&] { return CatchesSegv(*pid); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder + "/ready"); }, 30000));
  }
  std::string folder_;
  std::string path_;
  Mailbox mailbox_;
};

TEST_F(ReportDeliveryTest, TwoCrashesCloseTogetherInOneFolderAreMailedWholeEachWithItsOwnRecord) {
  // Runs once with the same binary twice, and once with a renamed copy, because the crash-log
  // attachment is named after the program.
  for (bool twoPrograms : {false, true}) {
    SCOPED_TRACE(twoPrograms ? "two programs" : "the same program twice");
    const std::string folder = testenv::MakeDir("together");
    std::string second = CRASH_PROBE_PATH;
    if (twoPrograms) {
      second = testenv::MakeDir("other") + "/other-probe";
      fs::copy_file(CRASH_PROBE_PATH, second);
    }
    // Mails counted beforehand, so each pass inspects only its own two new mails.
    const size_t before = mailbox_.Mails().size();
    int first = Start(folder, "idle");
    int next = Start(folder, "idle", second);
    ASSERT_TRUE(WaitFor([&] { return CatchesSegv(first) && CatchesSegv(next); }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both idle
    ::kill(first, SIGSEGV);
    // The 200 ms gap keeps the two crashes close together yet in a known order.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(next, SIGSEGV);
    EXPECT_TRUE(WIFSIGNALED(WaitStatus(first, 30000)));
    EXPECT_TRUE(WIFSIGNALED(WaitStatus(next, 30000)));

    ASSERT_TRUE(mailbox_.WaitForMails(before + 2, 90000));
    std::vector<std::string> mails = mailbox_.Mails();
    std::set<int> reported;
    for (size_t m = before; m < mails.size(); ++m) {
      std::string name;
      const std::string log = CrashLogOf(mails[m], &name);
      // One record: its header, the fault, the named stack of its own process.
      EXPECT_EQ(Count(log, kSep), 1u) << log;
      // Each log must open with the separator and a Date line, so a record appended to another's
      // fails here as well as on the count.
      EXPECT_EQ(log.rfind(kSep + "Date : ", 0), 0u) << log;
      EXPECT_NE(log.find("\nException : SIGSEGV (signal 11)\n"), std::string::npos) << log;
      EXPECT_TRUE(std::regex_search(log, std::regex("\nCall Stack :\n(  #[0-9]+ .*\n)* *#[0-9]+ 0x[0-9a-f]+ main ")))
          << log;
      // A log matching neither pid adds nothing to reported, so the set comparison below catches a
      // mail carrying the wrong process's record.
      for (int pid : {first, next})
        if (log.find("\nProcess ID : " + std::to_string(pid) + "\n") != std::string::npos) {
          reported.insert(pid);
          // Only the copy's crash in the two-program pass is named other-probe.elf; every other
          // crash log is crash-probe.elf.
          EXPECT_EQ(name, (pid == next && twoPrograms ? std::string("other-probe") : std::string("crash-probe")) + ".elf");
        }
    }
    EXPECT_EQ(reported, (std::set<int>{first, next}));
    // Each report deleted what it sent: nothing of either is left.
    EXPECT_TRUE(WaitFor(
        [&] {
          // WaitFor repeats the scan, since removing the sent files may finish after the mail has
          // arrived.
          for (const std::string& n : Names(folder))
            if (n.find(".elf") != std::string::npos || n.find(".reg") != std::string::npos) return false;
          return true;
        },
        30000))
        << ::testing::PrintToString(Names(folder));
  }
}

TEST_F(ReportDeliveryTest, ACrashLogThatCannotBeWrittenStillGivesAWholeReportAndIsLeftAlone) {
  // Only root can chown a file to another user, so the non-link cases run only as root.
  const bool root = geteuid() == 0;
  for (bool link : {true, false}) {
    for (bool fault : {true, false}) {
      SCOPED_TRACE(std::string(link ? "a planted link" : "another user's crash log") + (fault ? ", a fault" : ", an exception"));
      if (!link && !root) continue;  // another user's file needs root to be made
      const std::string folder = testenv::MakeDir("blocked");
      const std::string log = folder + "/crash-probe.elf";
      // The link points into a separate folder; later checks confirm that file still holds its
      // content.
      const std::string target = testenv::MakeDir("victim") + "/victim.txt";
      const std::string content = link ? "keep\n" : "another user's record\n";
      if (link) {
        testenv::WriteFile(target, content);
        fs::create_symlink(target, log);
      } else {
        testenv::WriteFile(log, content);
        ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(log.c_str(), 0600), 0);
      }
      const size_t before = mailbox_.Mails().size();
      int pid = 0;
      if (fault) {
        CrashIdle(folder, &pid);
        ::kill(pid, SIGSEGV);
        EXPECT_TRUE(WIFSIGNALED(WaitStatus(pid, 30000)));
      } else {
        // In continue mode the probe reports an exception and then exits with status 0.
        pid = Start(folder, "continue");
        EXPECT_EQ(ProcessStarter::Wait(pid, 45000), 0);
      }
      ASSERT_TRUE(mailbox_.WaitForMails(before + 1, 45000));
      std::string name;
      const std::string record = CrashLogOf(mailbox_.Mails().back(), &name);
      EXPECT_NE(record.find("\nProcess ID : " + std::to_string(pid) + "\n"), std::string::npos) << record;
      EXPECT_NE(record.find("\nCall Stack :\n"), std::string::npos) << record;
      // With the usual name blocked, the report's crash log carries the pid, e.g.
      // crash-probe-4321.elf for pid 4321.
      EXPECT_EQ(name, "crash-probe-" + std::to_string(pid) + ".elf");

      struct stat st{};
      // lstat rather than stat, so a link is examined itself and not its target.
      ASSERT_EQ(::lstat(log.c_str(), &st), 0);
      if (link) {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(testenv::ReadFile(target), content);
      } else {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(testenv::ReadFile(log), content);
      }
      // The report's own file went once it was sent.
      EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder + "/" + name); }, 30000));
    }
  }
}

TEST_F(ReportDeliveryTest, WithoutHomeTheRecipientIsFoundInTheAccountsHome) {
  const std::string accountHome = testenv::AccountHome();
  ASSERT_FALSE(accountHome.empty());
  // The account's home is replaced, for the probe only, by a private folder mounted over
  // it: nothing of the real one is read or written.
  const std::string home = testenv::MakeDir("account-home");
  {
    // The address is written into the registry folder inside the private home. ScopedEnv restores
    // the variable when the block ends.
    testenv::ScopedEnv at("MOVRANI_REGISTRY_DIR", home + "/.config/Movrani/registry");
    registry::SetString(registry::Hive::CurrentUser, Key(), "BugReportAddress", "homeless@example.com");
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    // HOME, every XDG_ variable but XDG_RUNTIME_DIR, and the registry override are dropped,
    // leaving the account's home as the only way to the address.
    if (name == "HOME" || (name.rfind("XDG_", 0) == 0 && name != "XDG_RUNTIME_DIR") || name == "MOVRANI_REGISTRY_DIR")
      continue;
    env.push_back(v);
  }
  // argv and envp are built before fork, because the child of a threaded process should make only
  // async-signal-safe calls such as mount and execve.
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = CRASH_PROBE_PATH, mode = "continue";
  std::vector<char*> argv = {program.data(), folder_.data(), mode.data(), nullptr};

  const size_t before = mailbox_.Mails().size();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A new mount namespace with / made recursively private keeps the bind mount from spreading to
    // the rest of the system. Any failure exits with 77.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(home.c_str(), accountHome.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = WaitStatus(pid, 45000);
  // 77 is the child's own code for a refused mount, so the test is skipped rather than failed.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "a private mount over the account's home is not permitted here";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(mailbox_.WaitForMails(before + 1, 30000));
  EXPECT_NE(mailbox_.Mails().back().find("To: homeless@example.com\r\n"), std::string::npos);
}

TEST_F(ReportDeliveryTest, AnExceptionWhoseDialogNobodyAnswersIsMailedAtOnce) {
  int pid = Start(folder_, "unanswered");
  // The probe gives up on its own after 30 seconds; the mail comes long before.
  EXPECT_TRUE(mailbox_.WaitForMails(1, 20000));
  // waitpid with WNOHANG returns 0 while the child still runs, showing the mail did not wait for
  // the dialog.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the dialog is still waiting";
  ::kill(pid, SIGKILL);
  // Reaps the killed probe so no zombie is left behind.
  WaitStatus(pid, 10000);
  ASSERT_EQ(mailbox_.Mails().size(), 1u);
  EXPECT_NE(CrashLogOf(mailbox_.Mails()[0]).find("Message : probe failure\n"), std::string::npos);
}

TEST_F(ReportDeliveryTest, AnExceptionThatEndsTheProgramWithoutADialogIsMailedFirst) {
  // No dialog: the program ends once the crash log is saved, after its mail.
  EXPECT_EQ(ProcessStarter::Wait(Start(folder_, "silent"), 45000), 1);
  ASSERT_TRUE(mailbox_.WaitForMails(1, 10000));
  EXPECT_NE(CrashLogOf(mailbox_.Mails()[0]).find("Message : probe failure\n"), std::string::npos);
}

TEST_F(ReportDeliveryTest, TheDialogNamesWhatIsThere) {
  const std::string said = testenv::Root() + "/dialog.txt";
  // After each run, the test reads the dialog's text from this file.
  testenv::ScopedEnv keep("CRASH_PROBE_DIALOG", said);
  // The mailed pass must come first: the kept pass deletes the address SetUp wrote, and nothing
  // writes it back.
  for (bool mailed : {true, false}) {
    SCOPED_TRACE(mailed ? "mailed" : "kept");
    const std::string folder = testenv::MakeDir("dialog");
    if (!mailed) registry::DeleteValue(registry::Hive::CurrentUser, Key(), "BugReportAddress");
    ASSERT_EQ(ProcessStarter::Wait(Start(folder, "continue"), 45000), 0);
    const std::string text = testenv::ReadFile(said);
    const std::string log = folder + "/crash-probe.elf";
    if (mailed) {
      // A mailed report leaves no crash log behind, and the dialog must not point to one.
      EXPECT_FALSE(fs::exists(log));
      EXPECT_EQ(text.find("saved to"), std::string::npos) << text;
      EXPECT_NE(text.find("The crash report was mailed."), std::string::npos) << text;
    } else {
      EXPECT_TRUE(fs::exists(log));
      EXPECT_NE(text.find("A crash report was saved to " + log + "."), std::string::npos) << text;
      EXPECT_EQ(text.find("mailed"), std::string::npos) << text;
    }
  }
}

TEST_F(ReportDeliveryTest, TheInstallTimeIsTheCrashedProgramsOwn) {
  const std::string program = folder_ + "/crash-probe";
  fs::copy_file(CRASH_PROBE_PATH, program);
  tm installed{};
  installed.tm_year = 2006 - 1900;
  // tm_mon counts from zero, so 6 is the seventh month, written as 5.7 in the expected report
  // line.
  installed.tm_mon = 6;
  installed.tm_mday = 5;
  installed.tm_hour = 9;
  installed.tm_min = 3;
  installed.tm_sec = 7;
  // -1 lets mktime work out daylight saving, so the local time shown matches the fields set here.
  installed.tm_isdst = -1;
  // Access and modification times are set to the same instant; a flags value of 0 makes utimensat
  // follow the path.
  const timespec times[2] = {{std::mktime(&installed), 0}, {std::mktime(&installed), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
  int pid = 0;
  CrashIdle(folder_, &pid, program);
  ::kill(pid, SIGSEGV);
  WaitStatus(pid, 30000);
  ASSERT_TRUE(mailbox_.WaitForMails(1, 45000));
  const std::string report = Attachment(mailbox_.Mails()[0], "sysenv.log");
  EXPECT_NE(report.find("\nProgram Installed : 5.7.2006, 9 h 3 m 7 s\n"), std::string::npos) << report;
  std::smatch days;
  ASSERT_TRUE(std::regex_search(report, days, std::regex("\nProgram Life Time : ([0-9]+) Days\n"))) << report;
  // More than 7000 days, about 19 years, shows the age is measured from the program file's time
  // and not from the moment of the crash.
  EXPECT_GT(std::stoi(days[1]), 7000);
}

TEST_F(ReportDeliveryTest, TheRecordSaysWhoRaisedTheSignalAndNamesTheThread) {
  // Each case pairs a probe mode with the signal that must end it and a regular expression the
  // crash log must match.
  struct Case {
    const char* mode;
    int signal;
    const char* line;  // a pattern of the crash log
  } cases[] = {
      {"abort", SIGABRT, "\nRaised By : the program itself\n"},
      {"worker-overflow", SIGSEGV, "\nThread ID : [0-9]+ \\(probe-worker\\)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string folder = testenv::MakeDir(c.mode);
    const size_t before = mailbox_.Mails().size();
    int status = WaitStatus(Start(folder, c.mode), 30000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    ASSERT_TRUE(mailbox_.WaitForMails(before + 1, 45000));
    const std::string mail = mailbox_.Mails().back();
    const std::string log = CrashLogOf(mail);
    EXPECT_TRUE(std::regex_search(log, std::regex(c.line))) << log;
    if (c.signal == SIGABRT) {
      // A self-raised abort must name no sending process, and the mail body must state the same
      // cause.
      EXPECT_EQ(log.find("Sent By Process"), std::string::npos) << log;
      EXPECT_NE(Body(mail).find("Message : Aborted, raised by the program itself\r\n"), std::string::npos) << Body(mail);
    }
  }
}

TEST_F(ReportDeliveryTest, AReporterThatCannotBeStartedIsNamedWithTheReason) {
  const std::string missing = folder_ + "/no-such-reporter";
  // Overrides the reporter path set in SetUp; TearDown unsets it.
  setenv("MOVRANI_CRASH_REPORTER", missing.c_str(), 1);
  int pid = 0;
  CrashIdle(folder_, &pid);
  ::kill(pid, SIGSEGV);
  EXPECT_TRUE(WIFSIGNALED(WaitStatus(pid, 30000)));
  // With no reporter, nothing is mailed, so the crash log stays in the folder and is read from
  // there.
  const std::string log = testenv::ReadFile(folder_ + "/crash-probe.elf");
  EXPECT_NE(log.find("\nReporter : " + missing + " could not be started: No such file or directory\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nRaw Call Stack :\n"), std::string::npos) << log;
}

// The probe, started from a terminal of its own (a pseudo-terminal) as from a shell:
// a session leader on the terminal waits while the probe runs in its session, so that a
// password prompt would reach the terminal and the end of the probe hangs nothing up.
class TerminalProbe {
 public:
  // forkpty makes the leader a new session on the pseudo-terminal's slave. The leader forks the
  // probe, which inherits that terminal, and sends its pid back through the pipe.
  TerminalProbe(const std::string& folder, const std::string& mode) {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    int master = -1;
    leader_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (leader_ == 0) {
      pid_t probe = ::fork();
      if (probe == 0) {
        ::execl(CRASH_PROBE_PATH, CRASH_PROBE_PATH, folder.c_str(), mode.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      (void)!::write(pipe[1], &probe, sizeof probe);
      while (true) ::pause();  // until the test ends it
    }
    ::close(pipe[1]);
    // A failed forkpty or a short read leaves pid_ at -1, which Pid() returns and the destructor
    // skips.
    if (leader_ < 0 || ::read(pipe[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) pid_ = -1;
    ::close(pipe[0]);
    master_ = master;
    // Collects everything written to the terminal so a test can look for prompts. The loop ends
    // once read returns 0 or fails.
    reader_ = std::thread([this] {
      char buffer[1024];
      while (true) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  // The probe is killed before its leader, and the leader is reaped before the master is closed
  // and the reader joined.
  ~TerminalProbe() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (leader_ > 0) {
      ::kill(leader_, SIGKILL);
      WaitStatus(leader_, 10000);
    }
    ::close(master_);
    reader_.join();
  }
  int Pid() const { return pid_; }
  // Returns a copy taken under the mutex, since the reader thread appends at the same time.
  std::string Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  // leader_ is the forkpty child, pid_ is the probe it forked, and master_ is the terminal side
  // that reader_ reads.
  pid_t leader_ = -1;
  pid_t pid_ = -1;
  int master_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string seen_;
};

TEST_F(ReportDeliveryTest, ASchedulerThatWantsAPasswordPromptsNobodyAndTheReportIsMailed) {
  if (!cupstest::Installed()) GTEST_SKIP() << "cupsd (Debian cups-daemon) is not installed";
  cupstest::RealScheduler cups(cupstest::RealScheduler::Policy::WantsPassword);
  ASSERT_TRUE(cups.Up());
  // Points the probe's printer queries at the scheduler that demands a password.
  testenv::ScopedEnv server("CUPS_SERVER", cups.Host());
  TerminalProbe probe(folder_, "idle");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ + "/ready"); }, 30000));
  ::kill(probe.Pid(), SIGSEGV);
  ASSERT_TRUE(mailbox_.WaitForMails(1, 45000)) << probe.Seen();
  // No "Password" on the terminal means no prompt reached a user. Questions() of at least one
  // shows the scheduler really asked.
  EXPECT_EQ(probe.Seen().find("Password"), std::string::npos) << probe.Seen();
  EXPECT_GE(cups.Questions(), 1);
  const std::string report = Attachment(mailbox_.Mails()[0], "sysenv.log");
  // Both printer blocks end at once; the report goes on.
  EXPECT_EQ(report.find("Printers : "), std::string::npos) << report;
  // Three separators in a row mean both printer blocks came out empty, with Locale following
  // straight after.
  EXPECT_NE(report.find(kSep + kSep + kSep + "Locale :\n"), std::string::npos) << report;
}

}  // namespace

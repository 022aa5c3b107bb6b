// The error-log folder, the crash-report hooks, and whole crashes of a probe program
// whose button handler throws.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CEnv.h"
#include "CrashTestSupport.h"
#include "ErrorReporting.h"
#include "EurekaLog.h"
#include "EurekaLogInit.h"
#include "ProcessStarter.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Used as the CEnv name, in the registry key paths and in the names of the registry export files.
const char kConsoleName[] = "Movra Tallivex Server";

bool Exists(const std::string& path) { return fs::exists(path); }

// The crash log's call stack names a place (a function or "file:line").
bool StackNames(const std::string& log, const std::string& place) {
  // Only text after the call-stack header counts, so the message and other fields cannot produce a
  // match.
  size_t stack = log.find("\nCall Stack :\n");
  return stack != std::string::npos && log.find(place, stack) != std::string::npos;
}

using crashtest::Attachment;
using crashtest::Names;
using crashtest::WaitFor;
using crashtest::WaitStatus;

// With LogLocationMode 1, the program folder becomes the error-log folder when it proves writable;
// otherwise the shell-folder fallback is used. TearDown clears ReportEnv and the recipients,
// because both outlive the test.
class ErrorReportingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<CEnv>(kConsoleName, true, nullptr);
    program_ = testenv::MakeDir("program");
    env_->ProgramFolder = program_;
    env_->LogLocationMode = 1;
  }
  void TearDown() override {
    ReportEnv = nullptr;
    CurrentEurekaLogOptions()->SetEMailAddresses("");
  }
  std::unique_ptr<CEnv> env_;
  std::string program_;
};

TEST_F(ErrorReportingTest, WritableProgramFolderIsTheErrorLogFolderAndTheProbeIsGone) {
  InitErrorReporting(env_.get());
  // A writable program folder is taken as it is, and the probe used to check it is removed (the
  // folder stays empty).
  EXPECT_EQ(ErrorLogFolder, program_);
  EXPECT_TRUE(Names(program_).empty());
  EXPECT_EQ(ReportEnv.load(), env_.get());
  EXPECT_EQ(CurrentEurekaLogOptions()->OutputPath(), program_);
  // The stamp is eight digits, a dash and six digits. It names this run's registry exports.
  EXPECT_TRUE(std::regex_match(ReportTimeStamp, std::regex("[0-9]{8}-[0-9]{6}"))) << ReportTimeStamp;
}

TEST_F(ErrorReportingTest, AProbeFolderLeftBehindSendsTheFilesToTheShellFolder) {
  // A folder already sitting at the probe's name makes the check fail. The files then go to
  // ShellFolder/Movrani/Error Logs/<console name>, which is created, and the existing folder is
  // left alone.
  fs::create_directory(program_ + "/qwertyuiop");
  InitErrorReporting(env_.get());
  const std::string expected = env_->ShellFolder + "/Movrani/Error Logs/" + kConsoleName;
  EXPECT_EQ(ErrorLogFolder, expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_TRUE(fs::is_directory(program_ + "/qwertyuiop"));  // left alone
}

TEST_F(ErrorReportingTest, ModeTwoTakesTheProgramFolderWithoutAProbe) {
  // Mode 2 takes the program folder as given, with no probe, even when the folder does not exist.
  env_->LogLocationMode = 2;
  env_->ProgramFolder = program_ + "/missing";  // not even there: no probe is made
  InitErrorReporting(env_.get());
  EXPECT_EQ(ErrorLogFolder, program_ + "/missing");
  EXPECT_FALSE(Exists(program_ + "/missing"));
}

TEST_F(ErrorReportingTest, SubjectRecipientsAndDialogFlagsReachTheReporter) {
  // The flags and the recipient setting are read when InitErrorReporting runs. They are reset
  // right after it, yet ShowsExceptionDialog and RestartsOnTerminate keep the values read at that
  // moment.
  registry::SetString(registry::Hive::LocalMachine, std::string("Software\\Movrani\\") + kConsoleName,
                      "BugReportAddress", "support@example.com; ops@example.com");
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(0);
  CurrentEurekaLogOptions()->SetTerminateBtnOperation(toRestart);
  InitErrorReporting(env_.get());
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(1);
  CurrentEurekaLogOptions()->SetTerminateBtnOperation(toTerminate);
  registry::DeleteValue(registry::Hive::LocalMachine, std::string("Software\\Movrani\\") + kConsoleName,
                        "BugReportAddress");

  EXPECT_EQ(BugReportSubject, "(!) Bug report for Movra Tallivex Server v" + env_->Version);
  EXPECT_EQ(CurrentEurekaLogOptions()->EMailSubject(), BugReportSubject);
  EXPECT_EQ(CurrentEurekaLogOptions()->EMailAddresses(), "support@example.com; ops@example.com");
  EXPECT_FALSE(ShowsExceptionDialog);
  EXPECT_TRUE(RestartsOnTerminate);
  // Init installs all three module hooks and switches the reporter on.
  EXPECT_EQ(AttachedFilesRequest, &OnAttachedFilesRequest);
  EXPECT_EQ(ExceptionNotify, &OnExceptionNotify);
  EXPECT_EQ(ExceptionActionNotify, &OnExceptionActionNotify);
  EXPECT_TRUE(IsEurekaLogInstalled());
}

TEST_F(ErrorReportingTest, WithoutTheSettingThereIsNoRecipient) {
  InitErrorReporting(env_.get());
  // Without BugReportAddress the recipient list stays empty, and the default flags show the dialog
  // and terminate.
  EXPECT_EQ(CurrentEurekaLogOptions()->EMailAddresses(), "");
  EXPECT_TRUE(ShowsExceptionDialog);
  EXPECT_FALSE(RestartsOnTerminate);
}

TEST_F(ErrorReportingTest, TheHookAttachesTheLogsThenThisRunsExportsButNoOtherCrashLogOrExport) {
  InitErrorReporting(env_.get());
  for (const char* name : {"b.reg", "z.log", "crash.elf", "a.log", "notes.txt", "a.reg"})
    testenv::WriteFile(program_ + "/" + name, "x");
  // Returns HKLM first, then HKCU, both named console name, run stamp, branch.
  const std::vector<std::string> exports = RegistryExportFiles();
  ASSERT_EQ(exports.size(), 2u);
  EXPECT_EQ(exports[0], program_ + "/" + kConsoleName + "-" + ReportTimeStamp + "-HKLM.reg");
  EXPECT_EQ(exports[1], program_ + "/" + kConsoleName + "-" + ReportTimeStamp + "-HKCU.reg");
  // The exports are written so that files exist at those names when the hook collects them.
  for (const std::string& file : exports) testenv::WriteFile(file, "x");
  CDynamicStringsArray files;
  files.AddItem("/earlier/entry");
  OnAttachedFilesRequest(TEurekaExceptionRecord{}, files);
  std::vector<std::string> expected = {"/earlier/entry", program_ + "/a.log", program_ + "/z.log", exports[1], exports[0]};
  // Entries already in the list stay first. Then come the .log files in name order, then the
  // exports with HKCU before HKLM. The .elf, .txt and the other .reg files are not attached.
  EXPECT_EQ(files.Items(), expected);
}

TEST_F(ErrorReportingTest, ActionsOnSendingMailAndTheOthersChangeNothingElse) {
  InitErrorReporting(env_.get());
  for (const char* name : {"old.elf", "old.reg", "keep.log"}) testenv::WriteFile(program_ + "/" + name, "x");
  TEurekaExceptionRecord record;
  // Each of these action codes leaves execute true, keeps the subject and deletes no file.
  for (int action : {0, 1, 2, 6, 7, 8}) {
    CurrentEurekaLogOptions()->SetEMailSubject("changed");
    bool execute = true;
    OnExceptionActionNotify(record, static_cast<TEurekaActionType>(action), execute);
    EXPECT_TRUE(execute);
    EXPECT_EQ(CurrentEurekaLogOptions()->EMailSubject(), "changed") << action;
  }
  EXPECT_EQ(Names(program_).size(), 3u);

  bool execute = true;
  OnExceptionActionNotify(record, atSendingEmail, execute);
  // atSendingEmail resets the subject to BugReportSubject, whatever it was changed to.
  EXPECT_EQ(CurrentEurekaLogOptions()->EMailSubject(), BugReportSubject);
  EXPECT_TRUE(execute);
}

TEST_F(ErrorReportingTest, AfterTheMailOnlyWhatTheReportWroteIntoTheProgramFolderGoes) {
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "the fallback folder in use" : "the program folder is the error-log folder");
    program_ = testenv::MakeDir("program");
    env_->ProgramFolder = program_;
    if (fallback) fs::create_directory(program_ + "/qwertyuiop");
    InitErrorReporting(env_.get());
    // The crash log holds another report's record beside this report's own.
    const std::string other = std::string(74, '-') + "\nDate : another report\n";
    const std::string own = std::string(74, '-') + "\nDate : this report\n";
    TEurekaExceptionRecord record;
    record.LogFile = ErrorLogFolder + "/crash.elf";
    record.LogRecord = own;
    testenv::WriteFile(record.LogFile, other + own);
    chmod(record.LogFile.c_str(), 0600);
    for (const std::string& file : RegistryExportFiles()) testenv::WriteFile(file, "x");
    for (const char* name : {"old.elf", "old.reg"}) testenv::WriteFile(program_ + "/" + name, "x");
    const std::vector<std::string> before = Names(ErrorLogFolder);

    bool execute = true;
    OnExceptionActionNotify(record, atSentEmail, execute);
    EXPECT_TRUE(execute);
    // Old files that this run did not write are kept in both cases.
    EXPECT_TRUE(Exists(program_ + "/old.elf"));
    EXPECT_TRUE(Exists(program_ + "/old.reg"));
    if (fallback) {
      // The files in the fallback folder stay, as the program folder's clean-up leaves them.
      EXPECT_EQ(Names(ErrorLogFolder), before);
      EXPECT_EQ(testenv::ReadFile(record.LogFile), other + own);
    } else {
      // In the program folder, this report's record is cut out of the crash log and this run's
      // exports are deleted.
      EXPECT_EQ(testenv::ReadFile(record.LogFile), other);
      for (const std::string& file : RegistryExportFiles()) EXPECT_FALSE(Exists(file)) << file;
    }
  }
}

TEST_F(ErrorReportingTest, SavedLogFileLeavesTheProgramRunningWhenTheDialogIsShown) {
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(1);
  InitErrorReporting(env_.get());
  bool execute = true;
  OnExceptionActionNotify(TEurekaExceptionRecord{}, atSavedLogFile, execute);
  // While the dialog is shown, atSavedLogFile leaves the reporter switched on and the program
  // running.
  EXPECT_TRUE(GetEurekaLogState());
}

TEST_F(ErrorReportingTest, SavedLogFileWithoutDialogEndsTheProgram) {
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(0);
  InitErrorReporting(env_.get());
  // The option is set back to 1 after Init, but the flag read at Init still makes atSavedLogFile
  // end the program with code 1. EXPECT_EXIT runs that in a child process.
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(1);
  EXPECT_EXIT(
      {
        bool execute = true;
        OnExceptionActionNotify(TEurekaExceptionRecord{}, atSavedLogFile, execute);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(ErrorReportingTest, RegistryExportsNameBothBranchesWithTheRunsStamp) {
  // Points the export at a real registry editor, whose files are checked below.
  setenv("MOVRANI_REGEDIT", REGEDIT_PATH, 1);
  const std::string key = std::string("Software\\Movrani\\") + kConsoleName;
  registry::SetString(registry::Hive::CurrentUser, key, "Marker", "user side");
  registry::SetString(registry::Hive::LocalMachine, key, "Marker", "machine side");
  InitErrorReporting(env_.get());
  ExportMakerRegistry();
  unsetenv("MOVRANI_REGEDIT");

  const std::string base = ErrorLogFolder + "/" + kConsoleName + "-" + ReportTimeStamp;
  for (const auto& [suffix, text] : {std::pair{"-HKLM.reg", "machine side"}, std::pair{"-HKCU.reg", "user side"}}) {
    ASSERT_TRUE(Exists(base + suffix)) << suffix;
    // UTF-16LE as the registry editor writes it.
    QByteArray raw = QByteArray::fromStdString(testenv::ReadFile(base + suffix));
    // The editor writes UTF-16LE, so the byte count halved gives the number of code units.
    QString content = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    EXPECT_TRUE(content.contains(QString::fromUtf8(text))) << suffix;
    EXPECT_TRUE(content.contains(QString::fromUtf8(kConsoleName))) << suffix;
  }
}

TEST_F(ErrorReportingTest, AMissingRegistryEditorIsPassedOver) {
  setenv("MOVRANI_REGEDIT", (program_ + "/no-such-editor").c_str(), 1);
  InitErrorReporting(env_.get());
  ExportMakerRegistry();
  unsetenv("MOVRANI_REGEDIT");
  // A registry editor that cannot be found leaves no files behind and no error.
  EXPECT_TRUE(Names(program_).empty());
}

TEST_F(ErrorReportingTest, AfterTheEnvironmentIsLetGoTheHooksAndTheReporterDoWithoutIt) {
  InitErrorReporting(env_.get());
  InitEurekaLogInSharedcoreDLL(env_.get());
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(0);  // no dialog to answer here
  // EndErrorReporting drops both references to the environment before it is deleted.
  EndErrorReporting();
  EXPECT_EQ(ReportEnv.load(), nullptr);
  EXPECT_EQ(SharedcoreCrashEnv(), nullptr);
  env_.reset();  // deleted, as the console's entry does at the end

  bool handled = true, execute = true;
  // The hooks run with the environment already gone and must not touch it.
  OnExceptionNotify(TEurekaExceptionRecord{}, handled);
  OnExceptionActionNotify(TEurekaExceptionRecord{}, atSentEmail, execute);
  // An exception while the application object is torn down still makes its crash log.
  EXPECT_TRUE(HandleApplicationException(std::make_exception_ptr(std::runtime_error("late failure"))));
  std::string log = testenv::ReadFile(program_ + "/diagnostics_test.elf");
  EXPECT_NE(log.find("Message : late failure\n"), std::string::npos) << log;
  // Without an environment the log has no Application line, and no sysenv.log is written.
  EXPECT_EQ(log.find("Application : "), std::string::npos) << log;
  EXPECT_FALSE(Exists(program_ + "/sysenv.log"));
  // Sets the dialog option back to 1, the value the next test expects.
  CurrentEurekaLogOptions()->SetExceptionDialogOptions(1);
}

// Whole crashes of the probe program.
class CrashProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testenv::MakeDir("probe");
    // The probe's exports use the real registry editor, and the Marker values make sure both keys
    // exist to be exported.
    setenv("MOVRANI_REGEDIT", REGEDIT_PATH, 1);
    // The registry editor exports only keys that exist.
    for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine})
      registry::SetString(hive, std::string("Software\\Movrani\\") + kConsoleName, "Marker", "x");
  }
  void TearDown() override {
    unsetenv("MOVRANI_REGEDIT");
    unsetenv("MOVRANI_SENDMAIL");
    registry::DeleteValue(registry::Hive::CurrentUser, std::string("Software\\Movrani\\") + kConsoleName,
                          "BugReportAddress");
  }
  // Waits up to 45 seconds for the probe and returns what ProcessStarter::Wait reports; the tests
  // compare it with exit codes.
  int RunProbe(const std::string& mode) {
    int pid = ProcessStarter::Start(CRASH_PROBE_PATH, {folder_, mode});
    EXPECT_GT(pid, 0);
    return ProcessStarter::Wait(pid, 45000);
  }
  std::string folder_;
};

TEST_F(CrashProbeTest, ContinueInTheDialogKeepsTheDiagnosticFiles) {
  ASSERT_EQ(RunProbe("continue"), 0);
  std::vector<std::string> names = Names(folder_);
  ASSERT_EQ(names.size(), 5u) << ::testing::PrintToString(names);
  // Names are sorted, so HKCU comes before HKLM. substr(22, 15) takes the stamp: "Movra Tallivex
  // Server-" is 22 characters, and the stamp is 8 + 1 + 6 = 15 characters.
  EXPECT_EQ(names[0], "Movra Tallivex Server-" + names[0].substr(22, 15) + "-HKCU.reg");
  EXPECT_EQ(names[1], "Movra Tallivex Server-" + names[0].substr(22, 15) + "-HKLM.reg");
  EXPECT_EQ(names[2], "crash-probe.elf");
  EXPECT_EQ(names[3], "sysenv.log");
  EXPECT_EQ(names[4], "sysinfo.log");

  std::string log = testenv::ReadFile(folder_ + "/crash-probe.elf");
  EXPECT_NE(log.find("Message : probe failure\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Exception : Exception\n"), std::string::npos) << log;
  // Where the Exception was made: the probe's handler, by file and line.
  EXPECT_TRUE(StackNames(log, "CrashProbe.cpp:")) << log;

  std::string report = testenv::ReadFile(folder_ + "/sysenv.log");
  EXPECT_EQ(report.rfind(std::string(74, '-') + "\nSoftware Details:\nSoftware Name : Tallivex\nModule : crash-probe\n", 0),
            0u)
      << report;
  for (const char* block : {"\nLocal Printers : ", "\nRemote Printers : ", "\nLocale :\n", "\nProcesses :\n"})
    EXPECT_NE(report.find(block), std::string::npos) << block;
  EXPECT_NE(report.find("Module  crash-probe\n"), std::string::npos);
  EXPECT_NE(testenv::ReadFile(folder_ + "/sysinfo.log").find("System Information Report"), std::string::npos);
}

TEST_F(CrashProbeTest, WithoutDialogTheProgramEndsAfterTheCrashLog) {
  // Without a dialog, the program ends with exit code 1 once the crash log is written.
  EXPECT_EQ(RunProbe("silent"), 1);
  EXPECT_TRUE(Exists(folder_ + "/crash-probe.elf"));
  EXPECT_TRUE(Exists(folder_ + "/sysenv.log"));
}

TEST_F(CrashProbeTest, RestartStartsTheProgramAgain) {
  // The first probe ends with code 1. The restarted one leaves its marker, polled up to 300 × 50
  // ms = 15 seconds.
  EXPECT_EQ(RunProbe("restart"), 1);
  for (int i = 0; i < 300 && !Exists(folder_ + "/restarted"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Exists(folder_ + "/restarted"));
}

TEST_F(CrashProbeTest, ARecipientGetsTheMailWithTheFilesAndTheSentFilesAreRemoved) {
  // The mailbox sits outside the probe folder, so the final listing of the probe folder does not
  // include it.
  const std::string mailbox = folder_ + "/../mailbox.txt";
  const std::string script = testenv::MakeDir("sendmail") + "/sendmail";
  testenv::WriteFile(script, "#!/bin/sh\n[ \"$1\" = \"-t\" ] || exit 9\ncat > '" + mailbox + "'\n");
  chmod(script.c_str(), 0700);
  setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
  registry::SetString(registry::Hive::CurrentUser, std::string("Software\\Movrani\\") + kConsoleName,
                      "BugReportAddress", "support@example.com");

  // The recipient is read from the CurrentUser key here, not from LocalMachine as in the unit test
  // above.
  ASSERT_EQ(RunProbe("continue"), 0);
  ASSERT_TRUE(Exists(mailbox));
  std::string mail = testenv::ReadFile(mailbox);
  EXPECT_NE(mail.find("To: support@example.com\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Subject: (!) Bug report for Movra Tallivex Server v"), std::string::npos);
  // Each file once: the crash log, then the hook's logs, crash log (already there) and exports.
  std::vector<std::string> attached;
  std::regex name("filename=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(mail.begin(), mail.end(), name); it != std::sregex_iterator(); ++it)
    attached.push_back((*it)[1]);
  // Five attachments, each named once. The crash log comes first, and the crash log that the hook
  // adds again is not repeated.
  ASSERT_EQ(attached.size(), 5u) << ::testing::PrintToString(attached);
  EXPECT_EQ(attached[0], "crash-probe.elf");
  EXPECT_EQ(attached[1], "sysenv.log");
  EXPECT_EQ(attached[2], "sysinfo.log");
  EXPECT_NE(attached[3].find("-HKCU.reg"), std::string::npos);
  EXPECT_NE(attached[4].find("-HKLM.reg"), std::string::npos);
  // The program folder is the error-log folder here: the sent crash log and exports go.
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"sysenv.log", "sysinfo.log"}));
}

// Faults: the handler's record and the reporter program's report. The probe keeps the
// default options (dialog shown); the reporter, drawing off screen, shows none.
class FaultProbeTest : public CrashProbeTest {
 protected:
  void SetUp() override {
    CrashProbeTest::SetUp();
    // The faulting probe finds its reporter program through this variable.
    setenv("MOVRANI_CRASH_REPORTER", CRASH_REPORTER_PATH, 1);
  }
  void TearDown() override {
    unsetenv("MOVRANI_CRASH_REPORTER");
    CrashProbeTest::TearDown();
  }
  int Start(const std::string& mode, const std::string& folder) {
    // Returns the pid without waiting, so a test can signal the probe or collect its status
    // itself.
    int pid = ProcessStarter::Start(CRASH_PROBE_PATH, {folder, mode});
    EXPECT_GT(pid, 0);
    return pid;
  }
  // The crash log once the reporter has named its frames.
  static std::string ReportedLog(const std::string& folder) {
    const std::string path = folder + "/crash-probe.elf";
    // The crash log can exist before the reporter has named its frames, so this waits for the
    // call-stack header, up to 30 seconds.
    WaitFor([&] { return Exists(path) && testenv::ReadFile(path).find("\nCall Stack :\n") != std::string::npos; }, 30000);
    return Exists(path) ? testenv::ReadFile(path) : "";
  }
};

TEST_F(FaultProbeTest, EachFaultSignalEndsTheProgramWithItsStatusAndIsReported) {
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    const std::string folder = testenv::MakeDir("signal");
    int pid = Start("idle", folder);
    // Waiting for ready makes sure the signal handlers are installed before the signal is sent.
    ASSERT_TRUE(WaitFor([&] { return Exists(folder + "/ready"); }, 30000));
    ::kill(pid, signal);
    int status = WaitStatus(pid, 30000);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal << " status " << status;
    // After reporting, the probe ends by the same signal it received.
    EXPECT_EQ(WTERMSIG(status), signal);
    std::string log = ReportedLog(folder);
    // sigabbrev_np gives the name without "SIG", so SIGSEGV yields "Exception : SIGSEGV (signal
    // 11)".
    EXPECT_NE(log.find("Exception : SIG" + std::string(sigabbrev_np(signal)) +
                       " (signal " + std::to_string(signal) + ")\n"),
              std::string::npos)
        << log;
    // The signal was handled on the main thread, whose thread id equals the process id.
    EXPECT_NE(log.find("Thread ID : " + std::to_string(pid) + "\n"), std::string::npos);
    // The sender is this test process, which sent the signal with kill.
    EXPECT_NE(log.find("Sent By Process : " + std::to_string(getpid()) + "\n"), std::string::npos) << log;
    EXPECT_TRUE(StackNames(log, "main")) << log;
    EXPECT_TRUE(Exists(folder + "/sysenv.log")) << signal;
    EXPECT_TRUE(Exists(folder + "/sysinfo.log")) << signal;
  }
}

TEST_F(FaultProbeTest, ANullPointerInAHandlerIsMailedWithTheFilesBySendmailOnThePath) {
  const std::string stub = testenv::MakeDir("path");
  const std::string mailbox = testenv::Root() + "/mailbox.txt";
  testenv::WriteFile(stub + "/sendmail", "#!/bin/sh\n[ \"$1\" = \"-t\" ] || exit 9\ncat > '" + mailbox + "'\n");
  chmod((stub + "/sendmail").c_str(), 0700);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (stub + ":" + path).c_str(), 1);
  registry::SetString(registry::Hive::CurrentUser, std::string("Software\\Movrani\\") + kConsoleName,
                      "BugReportAddress", "support@example.com");

  int pid = Start("null", folder_);
  int status = WaitStatus(pid, 30000);
  // PATH is restored right away, since only the probe needed the stub first on it.
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  // Waits for a "--\r\n" past byte 100. Until then the stub may still be writing the mail.
  ASSERT_TRUE(WaitFor([&] { return Exists(mailbox) && testenv::ReadFile(mailbox).find("--\r\n", 100) != std::string::npos; }, 30000));
  std::string mail = testenv::ReadFile(mailbox);
  EXPECT_NE(mail.find("To: support@example.com\r\n"), std::string::npos);
  std::string log = Attachment(mail, "crash-probe.elf");
  EXPECT_NE(log.find("Exception : SIGSEGV (signal 11)\n"), std::string::npos) << log;
  // A write through null faults at address zero.
  EXPECT_NE(log.find("Fault Address : 0x0000000000000000\n"), std::string::npos) << log;
  // The first named frame is where it happened.
  EXPECT_TRUE(std::regex_search(log, std::regex("Call Stack :\n  #0 0x[0-9a-f]+ .*WriteThroughNull.*CrashProbe\\.cpp:[0-9]+")))
      << log;
  EXPECT_NE(Attachment(mail, "sysenv.log").find("Program Up Time : "), std::string::npos);
  EXPECT_NE(Attachment(mail, "sysinfo.log").find("System Information Report"), std::string::npos);
  EXPECT_NE(mail.find("-HKCU.reg\""), std::string::npos);
  EXPECT_NE(mail.find("-HKLM.reg\""), std::string::npos);
}

// Without a dialog and with restart set, the reporter starts the probe again after the SIGSEGV,
// and the crash log still names WriteThroughNull.
TEST_F(FaultProbeTest, WithoutDialogAndWithRestartTheReporterStartsTheProgramAgain) {
  int status = WaitStatus(Start("null-restart", folder_), 30000);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_TRUE(WaitFor([&] { return Exists(folder_ + "/restarted"); }, 30000));
  EXPECT_TRUE(StackNames(ReportedLog(folder_), "WriteThroughNull"));
}

TEST_F(FaultProbeTest, ADisplayThatCannotBeOpenedDoesNotEndTheReport) {
  // The display named in the handler cannot be opened, yet the log and sysenv.log are still
  // written.
  int status = WaitStatus(Start("null-display", folder_), 30000);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  std::string log = ReportedLog(folder_);
  EXPECT_TRUE(StackNames(log, "WriteThroughNull")) << log;
  EXPECT_TRUE(Exists(folder_ + "/sysenv.log"));
}

TEST_F(FaultProbeTest, AStackOverflowIsReportedOnTheMainThreadAndOnAWorker) {
  // The same check runs on the main thread and on a worker that has its own signal stack.
  for (const char* mode : {"overflow", "worker-overflow"}) {
    SCOPED_TRACE(mode);
    const std::string folder = testenv::MakeDir(mode);
    int status = WaitStatus(Start(mode, folder), 30000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string log = ReportedLog(folder);
    EXPECT_NE(log.find("Exception : SIGSEGV (signal 11)\n"), std::string::npos) << log;
    EXPECT_TRUE(StackNames(log, "Recurse")) << log;
  }
}

TEST_F(FaultProbeTest, AnExceptionThatReachesTerminateIsReportedOnce) {
  int status = WaitStatus(Start("terminate", folder_), 30000);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // The escaped Exception ends the probe through SIGABRT.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  // Give a second report, were there one, the time to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string log = testenv::ReadFile(folder_ + "/crash-probe.elf");
  // The separator occurs once, so there is a single record. It holds the Exception's message and
  // no SIGABRT record.
  EXPECT_EQ(log.find(std::string(74, '-')), log.rfind(std::string(74, '-'))) << log;
  EXPECT_NE(log.find("Message : worker failure\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("SIGABRT"), std::string::npos) << log;
}

}  // namespace

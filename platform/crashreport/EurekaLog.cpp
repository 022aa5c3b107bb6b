#include "EurekaLog.h"

#include <sys/types.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "CEnv.h"
#include "CallStack.h"
#include "CrashLog.h"
#include "CrashReportLock.h"
#include "CrashReportMail.h"
#include "ErrorLogFolder.h"
#include "EurekaLogInit.h"
#include "Exception.h"
#include "FaultHandler.h"
#include "InstallLayout.h"
#include "ReportFile.h"
#include "SystemTime.h"

extern char** environ;

TAttachedFilesRequestProc AttachedFilesRequest = nullptr;
TExceptionNotifyProc ExceptionNotify = nullptr;
TExceptionActionNotifyProc ExceptionActionNotify = nullptr;

namespace {

const char kSeparator[] = "--------------------------------------------------------------------------\n";

std::atomic<bool> g_state{true};
thread_local bool t_handling = false;

std::mutex g_argumentsMutex;
std::vector<std::string> g_faultArguments;
std::vector<std::string> g_fallbackFolders;  // where a record goes when the crash log cannot be used

// The report this thread is making: a termination asked for on the way (a hook ending
// the program) first sends its mail.
struct PendingReport {
  TEurekaExceptionRecord* record;
  const CEnv* program;  // the reporter program: the crashed program's environment
  std::vector<std::string> restartArguments;
  bool fault = false;   // made by the reporter program after a fault
  bool mailed = false;  // the mail was tried
  bool sent = false;    // the mail program took it
};
thread_local PendingReport* t_pending = nullptr;

PendingReport* PendingFault() { return t_pending && t_pending->fault ? t_pending : nullptr; }

TEurekaModuleOptions& Options() {
  static TEurekaModuleOptions options;
  return options;
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t b = 0; b < all.size();) {
    size_t e = all.find('\0', b);
    if (e == std::string::npos) e = all.size();
    args.push_back(all.substr(b, e - b));
    b = e + 1;
  }
  return args;
}

std::string Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return when;
}

TEurekaExceptionRecord MakeRecord(std::exception_ptr exception) {
  TEurekaExceptionRecord r;
  std::vector<uintptr_t> frames;
  try {
    if (exception) std::rethrow_exception(exception);
    r.ClassName = "(none)";
  } catch (const Exception& e) {
    r.ClassName = CallStack::Demangle(typeid(e).name());
    r.Message = e.what();
    for (int i = 0; i < e.FrameCount(); ++i) frames.push_back(reinterpret_cast<uintptr_t>(e.Frames()[i]));
  } catch (const std::exception& e) {
    r.ClassName = CallStack::Demangle(typeid(e).name());
    r.Message = e.what();
  } catch (...) {
    const std::type_info* t = abi::__cxa_current_exception_type();
    r.ClassName = t ? CallStack::Demangle(t->name()) : "(unknown)";
  }
  // Other exceptions carry no record of their own: where they were caught.
  if (frames.empty()) frames = CallStack::Capture(1);
  r.CallStack = CallStack::Describe(frames, CallStack::ModulesOfThisProcess(), false);
  r.Time = Now();
  r.ThreadId = static_cast<unsigned long>(::syscall(SYS_gettid));
  char name[32];
  if (FaultHandler::ThreadName(static_cast<long>(r.ThreadId), name, sizeof name)) r.ThreadName = name;
  r.ProcessId = static_cast<int>(::getpid());
  return r;
}

// Runs the action hook; true when the action is to be carried out.
bool Action(const TEurekaExceptionRecord& record, TEurekaActionType action) {
  bool execute = true;
  if (TExceptionActionNotifyProc hook = ExceptionActionNotify) {
    try {
      hook(record, action, execute);
    } catch (...) {
    }
  }
  return execute;
}

// The lines of the crash log that name the program.
std::string ProgramLines(int processId) {
  const CEnv* env = SharedcoreCrashEnv();
  std::string exe = ExecutablePath();
  if (const PendingReport* pending = PendingFault()) {
    env = pending->program;
    exe = pending->restartArguments.empty() ? std::string() : pending->restartArguments.front();
  }
  std::string t;
  if (env) {
    t += "Application : " + env->AppName + "\n";
    t += "Version : " + env->VersionText + "\n";
  }
  t += "Executable : " + exe + "\n";
  t += "Process ID : " + std::to_string(processId) + "\n";
  return t;
}

std::string LogText(const TEurekaExceptionRecord& r) {
  std::string t = kSeparator;
  t += "Date : " + r.Time + "\n";
  t += ProgramLines(r.ProcessId);
  t += "Thread ID : " + std::to_string(r.ThreadId) + (r.ThreadName.empty() ? "" : " (" + r.ThreadName + ")") + "\n";
  t += "Exception : " + r.ClassName + "\n";
  t += "Message : " + r.Message + "\n";
  t += "Call Stack :\n" + r.CallStack;
  return t;
}

std::string LogPath() {
  std::string folder = Options().OutputPath();
  CEnv* env = SharedcoreCrashEnv();
  std::string exe = ExecutablePath();
  if (folder.empty()) folder = env ? env->ProgramFolder : FolderOf(exe);
  std::string module = env && !env->ModuleName.empty() ? env->ModuleName : exe.substr(exe.rfind('/') + 1);
  if (module.empty()) module = "program";
  return folder + "/" + module + ".elf";
}

std::vector<std::string> FallbackFolders() {
  std::lock_guard<std::mutex> lock(g_argumentsMutex);
  return g_fallbackFolders;
}

// Appends the record to the crash log (CrashLog); the file and the record's text go
// into the record, both empty when no file could be written.
void SaveLog(TEurekaExceptionRecord& record) {
  const std::string text = LogText(record);
  record.LogFile = CrashLog::Append(LogPath(), FallbackFolders(), text);
  record.LogRecord = record.LogFile.empty() ? "" : text;
}

// Adds to the report's own record in its crash log.
void ExtendRecord(TEurekaExceptionRecord& record, const std::string& text) {
  if (record.LogFile.empty()) return;
  const std::string longer = record.LogRecord + text;
  if (CrashLog::Replace(record.LogFile, record.LogRecord, longer)) record.LogRecord = longer;
}

void AppendCrashLogLine(TEurekaExceptionRecord& record, const std::string& line) {
  std::string clean;
  for (unsigned char c : line) clean += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
  ExtendRecord(record, clean + "\n");
}

// The report's own record as a file to attach: a copy under the crash log's name in a
// private folder of its own (*copyFolder, removed after the mail), as other reports
// may append to the log while the mail is put together. "" when there is none.
std::string RecordAttachment(const TEurekaExceptionRecord& record, std::string* copyFolder) {
  copyFolder->clear();
  if (record.LogFile.empty() || record.LogRecord.empty()) return "";
  try {
    std::string folder = CEnv::PrivateTempFolder() + "/report-XXXXXX";
    if (!::mkdtemp(folder.data())) return "";
    *copyFolder = folder;
    const std::string copy = folder + record.LogFile.substr(record.LogFile.rfind('/'));
    return ReportFile::Write(copy, record.LogRecord) ? copy : "";
  } catch (const std::exception&) {
    return "";
  }
}

void RemoveCopy(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

bool OnUiThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// The exception dialog; true when its terminate (or restart) button was pressed. After
// a fault the program is gone: the dialog offers Close (and Restart when set). It names
// what is there: the crash log while it still holds the record, the mail once sent.
bool ShowDialog(const TEurekaExceptionRecord& record, bool fault, bool mailed) {
  QString text = QStringLiteral("The program has met an error it could not handle:\n\n%1\n\n")
                     .arg(QString::fromStdString(record.Message.empty() ? record.ClassName : record.Message));
  QStringList said;
  if (CrashLog::Holds(record.LogFile, record.LogRecord))
    said << QStringLiteral("A crash report was saved to %1.").arg(QString::fromStdString(record.LogFile));
  if (mailed) said << QStringLiteral("The crash report was mailed.");
  text += said.join(QLatin1Char('\n'));
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  QAbstractButton* close = box.addButton(fault ? QStringLiteral("Close") : QStringLiteral("Continue"),
                                         QMessageBox::AcceptRole);
  QPushButton* end = nullptr;
  if (!fault || Options().TerminateBtnOperation() == toRestart)
    end = box.addButton(
        Options().TerminateBtnOperation() == toRestart ? QStringLiteral("Restart") : QStringLiteral("Terminate"),
        QMessageBox::DestructiveRole);
  box.setEscapeButton(close);
  box.exec();
  return end && box.clickedButton() == end;
}

// The report mail: the report's own record first, then what the hook adds (each file
// once; the crash log itself only as the record). True when the mail program took it.
bool SendMail(TEurekaExceptionRecord& record) {
  if (t_pending) t_pending->mailed = true;
  const std::string addresses = Options().EMailAddresses();
  std::vector<std::string> to;
  if (addresses.find_first_not_of(" \t;,") == std::string::npos) return false;  // no recipient set
  if (!CrashReportMail::ParseAddresses(addresses, &to)) {
    AppendCrashLogLine(record, "Mail : the recipient list was refused; no report mail was sent.");
    return false;
  }
  if (!Action(record, atSendingEmail)) return false;
  std::vector<std::string> attachments;
  auto attach = [&](const std::string& f) {
    if (!f.empty() && std::find(attachments.begin(), attachments.end(), f) == attachments.end())
      attachments.push_back(f);
  };
  std::string copyFolder;
  attach(RecordAttachment(record, &copyFolder));
  CDynamicStringsArray files;
  if (TAttachedFilesRequestProc hook = AttachedFilesRequest) {
    try {
      hook(record, files);
    } catch (...) {
    }
  }
  for (const std::string& f : files.Items())
    if (f != record.LogFile) attach(f);
  std::string message = CrashReportMail::Compose(to, Options().EMailSubject(), LogText(record), attachments);
  RemoveCopy(copyFolder);
  std::string failure;
  if (!CrashReportMail::Send(message, &failure)) {
    AppendCrashLogLine(record, "Mail : the report mail could not be handed over: " + failure + ".");
    return false;
  }
  if (t_pending) t_pending->sent = true;
  Action(record, atSentEmail);
  return true;
}

// Starts the program that crashed again, once it is gone, in a session of its own.
void RestartCrashed(const TEurekaExceptionRecord& record, const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  for (int i = 0; i < 500 && ::kill(record.ProcessId, 0) == 0; ++i) {
    timespec ts{0, 20 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  ::posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
}

// The steps shared by exceptions and faults, for the report pending on this thread. A
// fault's crash log already holds the handler's record: its named frames are added to
// it. The mail goes before the dialog, so that a report reaches its recipients whether
// or not somebody answers; the reports of one folder are made one at a time.
bool Run(TEurekaExceptionRecord& record, bool fault, bool mayShowDialog) {
  CrashReportLock folder(FolderOf(LogPath()));
  bool handled = true;
  if (TExceptionNotifyProc hook = ExceptionNotify) {
    try {
      hook(record, handled);
    } catch (...) {
    }
  }
  if (!handled) return false;

  if (Action(record, atSavingLogFile)) {
    if (fault)
      ExtendRecord(record, "Call Stack :\n" + record.CallStack);
    else
      SaveLog(record);
    Action(record, atSavedLogFile);
  }
  const bool mailed = SendMail(record);
  folder.Release();
  bool terminate = false;
  if (mayShowDialog && (Options().ExceptionDialogOptions() & 1u) && OnUiThread() && g_state.load()) {
    if (Action(record, atShowingExceptionInfo)) {
      terminate = ShowDialog(record, fault, mailed);
      Action(record, atShowedExceptionInfo);
    }
  }
  if (terminate && Action(record, atTerminating)) ForceApplicationTermination(Options().TerminateBtnOperation());
  return true;
}

// Runs one report with pending as this thread's pending report.
bool RunPending(PendingReport& pending, bool mayShowDialog) {
  PendingReport* outer = t_pending;
  t_pending = &pending;
  struct Reset {
    PendingReport* outer;
    ~Reset() { t_pending = outer; }
  } reset{outer};
  return Run(*pending.record, pending.fault, mayShowDialog);
}

bool Handle(std::exception_ptr exception, bool mayShowDialog) {
  if (!g_state.load() || t_handling) return false;
  t_handling = true;
  struct Reset {
    ~Reset() { t_handling = false; }
  } reset;
  TEurekaExceptionRecord record = MakeRecord(exception);
  PendingReport pending{&record, nullptr, {}};
  return RunPending(pending, mayShowDialog);
}

void OnTerminate() {
  static std::atomic<bool> once{false};
  if (!once.exchange(true)) {
    try {
      // One crash, one report: the abort below is not reported again.
      if (std::exception_ptr e = std::current_exception(); e && Handle(e, false)) FaultHandler::MarkReported();
    } catch (...) {
    }
  }
  std::abort();
}

void OnEnvironment(CEnv* env) {
  if (env) RefreshFaultReport();
}

// Installed as the process starts.
[[maybe_unused]] const std::terminate_handler g_previousTerminate = std::set_terminate(OnTerminate);
[[maybe_unused]] const bool g_listening = (SetCrashEnvListener(OnEnvironment), true);

}  // namespace

bool IsEurekaLogInstalled() { return std::get_terminate() == OnTerminate; }

TEurekaModuleOptions* CurrentEurekaLogOptions() { return &Options(); }

void SetEurekaLogState(bool on) {
  g_state.store(on);
  FaultHandler::SetEnabled(on);
}

bool GetEurekaLogState() { return g_state.load(); }

void ForceApplicationTermination(TTerminateBtnOperation operation) {
  std::fflush(nullptr);
  // A report on its way is finished first: its mail, when it was not tried yet.
  if (PendingReport* pending = t_pending; pending && pending->record && !pending->mailed) SendMail(*pending->record);
  if (PendingReport* pending = PendingFault()) {
    // The reporter program: the crashed program is gone already; it is started again
    // once the report is finished.
    if (pending->record && operation == toRestart) RestartCrashed(*pending->record, pending->restartArguments);
    t_pending = nullptr;
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (operation == toRestart) {
    std::string exe = ExecutablePath();
    std::vector<std::string> args = CommandLine();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    if (!exe.empty() && !args.empty() && ::fork() == 0) {
      // The new instance starts once this one is gone, so that it finds the program's
      // single-instance lock free; it waits at most 10 seconds for that.
      ::setsid();
      for (int i = 0; i < 500 && ::getppid() == parent; ++i) {
        timespec ts{0, 20 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
      }
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ::_exit(1);
}

bool HandleApplicationException(std::exception_ptr exception) { return Handle(exception, true); }

void SetFaultReportArguments(const std::vector<std::string>& arguments) {
  {
    std::lock_guard<std::mutex> lock(g_argumentsMutex);
    g_faultArguments = arguments;
  }
  RefreshFaultReport();
}

void RefreshFaultReport() {
  CEnv* env = SharedcoreCrashEnv();
  if (!env && !FaultHandler::Installed()) return;
  const TEurekaModuleOptions& o = Options();
  const std::string exe = ExecutablePath();
  FaultHandler::Setup setup;
  setup.LogPath = LogPath();
  // The per-user fallback folder, unless the crash log is there already.
  std::vector<std::string> fallbacks;
  if (env && FallbackErrorLogFolder(*env) != FolderOf(setup.LogPath)) fallbacks.push_back(FallbackErrorLogFolder(*env));
  {
    std::lock_guard<std::mutex> lock(g_argumentsMutex);
    g_fallbackFolders = fallbacks;
  }
  setup.FallbackFolders = fallbacks;
  setup.Header = ProgramLines(static_cast<int>(::getpid()));
  const char* own = std::getenv("MOVRANI_CRASH_REPORTER");
  setup.Reporter = own && *own ? own : InstallLayout::Find(InstallLayout::Kind::Helper, "crash-reporter");
  if (::access(setup.Reporter.c_str(), X_OK) != 0) {
    setup.ReporterProblem = setup.Reporter + " could not be started: " + std::strerror(errno);
    setup.Reporter.clear();
  }
  std::vector<std::string>& a = setup.Arguments;
  a.push_back("--program=" + exe);
  if (env) {
    a.push_back("--app=" + env->AppName);
    a.push_back("--module=" + env->ModuleName);
    a.push_back("--started=" + std::to_string(env->StartedAt));
  } else {
    a.push_back("--started=" + std::to_string(CEnv::ProcessStartSeconds()));
  }
  a.push_back("--to=" + o.EMailAddresses());
  a.push_back("--subject=" + o.EMailSubject());
  a.push_back("--output=" + o.OutputPath());
  a.push_back("--dialog=" + std::to_string(o.ExceptionDialogOptions()));
  a.push_back("--terminate=" + std::to_string(static_cast<int>(o.TerminateBtnOperation())));
  {
    std::lock_guard<std::mutex> lock(g_argumentsMutex);
    a.insert(a.end(), g_faultArguments.begin(), g_faultArguments.end());
  }
  for (const std::string& arg : CommandLine()) a.push_back("--arg=" + arg);
  FaultHandler::Prepare(setup);
}

void ReportFault(TEurekaExceptionRecord& record, const CEnv* program, bool showDialog,
                 const std::vector<std::string>& restartArguments) {
  PendingReport pending{&record, program, restartArguments, true};
  RunPending(pending, showDialog);
}

bool RemoveCrashLogRecord(const TEurekaExceptionRecord& record) {
  return CrashLog::Replace(record.LogFile, record.LogRecord, "");
}

#include "EurekaLog.h"

#include <sys/types.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "CEnv.h"
#include "CrashReportMail.h"
#include "EurekaLogInit.h"
#include "SystemTime.h"

TAttachedFilesRequestProc AttachedFilesRequest = nullptr;
TExceptionNotifyProc ExceptionNotify = nullptr;
TExceptionActionNotifyProc ExceptionActionNotify = nullptr;

namespace {

std::atomic<bool> g_state{true};
thread_local bool t_handling = false;

TEurekaModuleOptions& Options() {
  static TEurekaModuleOptions options;
  return options;
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

TEurekaExceptionRecord MakeRecord(std::exception_ptr exception) {
  TEurekaExceptionRecord r;
  try {
    if (exception) std::rethrow_exception(exception);
    r.ClassName = "(none)";
  } catch (const std::exception& e) {
    r.ClassName = Demangle(typeid(e).name());
    r.Message = e.what();
  } catch (...) {
    const std::type_info* t = abi::__cxa_current_exception_type();
    r.ClassName = t ? Demangle(t->name()) : "(unknown)";
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  r.Time = when;
  r.ThreadId = static_cast<unsigned long>(::syscall(SYS_gettid));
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

std::string LogText(const TEurekaExceptionRecord& r) {
  CEnv* env = SharedcoreCrashEnv();
  std::string t;
  t += "--------------------------------------------------------------------------\n";
  t += "Date : " + r.Time + "\n";
  if (env) {
    t += "Application : " + env->AppName + "\n";
    t += "Version : " + env->VersionText + "\n";
  }
  t += "Executable : " + ExecutablePath() + "\n";
  t += "Process ID : " + std::to_string(r.ProcessId) + "\n";
  t += "Thread ID : " + std::to_string(r.ThreadId) + "\n";
  t += "Exception : " + r.ClassName + "\n";
  t += "Message : " + r.Message + "\n";
  return t;
}

// Appends the record to the crash log in one write; the path, or "" when it failed.
std::string SaveLog(const TEurekaExceptionRecord& record) {
  std::string folder = Options().OutputPath();
  CEnv* env = SharedcoreCrashEnv();
  std::string exe = ExecutablePath();
  if (folder.empty()) folder = env ? env->ProgramFolder : exe.substr(0, exe.rfind('/'));
  std::string module = env && !env->ModuleName.empty() ? env->ModuleName : exe.substr(exe.rfind('/') + 1);
  if (module.empty()) module = "program";
  std::string path = folder + "/" + module + ".elf";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  std::string text = LogText(record);
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = (::close(fd) == 0) && ok;
  return ok ? path : "";
}

bool OnUiThread() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

// The exception dialog; true when its terminate (or restart) button was pressed.
bool ShowDialog(const TEurekaExceptionRecord& record) {
  QString text = QStringLiteral("The program has met an error it could not handle:\n\n%1\n\n")
                     .arg(QString::fromStdString(record.Message.empty() ? record.ClassName : record.Message));
  if (!record.LogFile.empty())
    text += QStringLiteral("A crash report was saved to %1.").arg(QString::fromStdString(record.LogFile));
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
  QPushButton* end = box.addButton(
      Options().TerminateBtnOperation() == toRestart ? QStringLiteral("Restart") : QStringLiteral("Terminate"),
      QMessageBox::DestructiveRole);
  box.exec();
  return box.clickedButton() == end;
}

void SendMail(TEurekaExceptionRecord& record) {
  std::vector<std::string> to;
  if (!CrashReportMail::ParseAddresses(Options().EMailAddresses(), &to)) return;
  if (!Action(record, atSendingEmail)) return;
  CDynamicStringsArray files;
  if (!record.LogFile.empty()) files.AddItem(record.LogFile);
  if (TAttachedFilesRequestProc hook = AttachedFilesRequest) {
    try {
      hook(record, files);
    } catch (...) {
    }
  }
  std::vector<std::string> attachments;
  for (const std::string& f : files.Items())
    if (std::find(attachments.begin(), attachments.end(), f) == attachments.end()) attachments.push_back(f);
  std::string message =
      CrashReportMail::Compose(to, Options().EMailSubject(), LogText(record), attachments);
  if (CrashReportMail::Send(message)) Action(record, atSentEmail);
}

bool Handle(std::exception_ptr exception, bool mayShowDialog) {
  if (!g_state.load() || t_handling) return false;
  t_handling = true;
  struct Reset {
    ~Reset() { t_handling = false; }
  } reset;

  TEurekaExceptionRecord record = MakeRecord(exception);
  bool handled = true;
  if (TExceptionNotifyProc hook = ExceptionNotify) {
    try {
      hook(record, handled);
    } catch (...) {
    }
  }
  if (!handled) return false;

  if (Action(record, atSavingLogFile)) {
    record.LogFile = SaveLog(record);
    Action(record, atSavedLogFile);
  }
  bool terminate = false;
  if (mayShowDialog && (Options().ExceptionDialogOptions() & 1u) && OnUiThread() && g_state.load()) {
    if (Action(record, atShowingExceptionInfo)) {
      terminate = ShowDialog(record);
      Action(record, atShowedExceptionInfo);
    }
  }
  SendMail(record);
  if (terminate && Action(record, atTerminating)) ForceApplicationTermination(Options().TerminateBtnOperation());
  return true;
}

void OnTerminate() {
  static std::atomic<bool> once{false};
  if (!once.exchange(true)) {
    try {
      if (std::exception_ptr e = std::current_exception()) Handle(e, false);
    } catch (...) {
    }
  }
  std::abort();
}

// Installed as the process starts.
[[maybe_unused]] const std::terminate_handler g_previousTerminate = std::set_terminate(OnTerminate);

}  // namespace

bool IsEurekaLogInstalled() { return std::get_terminate() == OnTerminate; }

TEurekaModuleOptions* CurrentEurekaLogOptions() { return &Options(); }

void SetEurekaLogState(bool on) { g_state.store(on); }

bool GetEurekaLogState() { return g_state.load(); }

void ForceApplicationTermination(TTerminateBtnOperation operation) {
  std::fflush(nullptr);
  if (operation == toRestart) {
    std::string exe = ExecutablePath();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t b = 0; b < all.size();) {
      size_t e = all.find('\0', b);
      if (e == std::string::npos) e = all.size();
      args.push_back(all.substr(b, e - b));
      b = e + 1;
    }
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

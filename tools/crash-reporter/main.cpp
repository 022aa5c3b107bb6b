// crash-reporter: finishes the report of a program that a fault signal ended.
//
// Started by the program's fault handler (never by a user) with "--name=value"
// arguments: the file the handler's record went to (fault, raw frames, module load
// addresses), the program, its application and module name, its start
// (seconds of system up time), the crash reporter's options (recipients, subject,
// output folder, dialog options, terminate operation), the diagnostic unit's folder,
// time stamp and program folder, the program's own command line, and the fault
// (process, thread, signal, fault address or the process that sent the signal). It
// names the frames, runs the program's crash-report hooks (registry exports,
// environment report, attachments, clean-up), mails the report, shows the exception
// dialog where the options ask for it and a user can see it, and starts the program
// again where the options say restart. The program's own file gives its size and, with
// the registry, its install time.
#include <QApplication>
#include <QGuiApplication>
#include <QByteArray>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CEnv.h"
#include "CallStack.h"
#include "CrashLog.h"
#include "ErrorReporting.h"
#include "EurekaLog.h"
#include "FaultHandler.h"
#include "SystemTime.h"
#include "ToolCommandLine.h"

namespace {

// The reporter's own command line: --help and --version answer; otherwise every
// argument is "--name=value" and --log and --program are there. The exit code when the
// command line ends the run, -1 when the report goes on.
int AnswerCommandLine(int argc, char** argv) {
  const ToolCommandLine commandLine(
      "crash-reporter",
      "usage: crash-reporter --program=PATH [--record=FILE] [--NAME=VALUE]...\n"
      "       crash-reporter --help | --version\n",
      "Finishes the crash report of a Tallivex program that a fault signal ended: names the\n"
      "frames of the crash log, writes the environment report and the registry exports, mails\n"
      "the report and restarts the program where its options say so. The program's fault\n"
      "handler starts it with the program, the file of its record and the report's options; it is not\n"
      "meant to be started by hand.\n");
  if (int answer = commandLine.Answer(argc, argv); answer >= 0) return answer;
  bool program = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    if (a.rfind("--", 0) != 0 || eq == std::string::npos || eq == 2)
      return commandLine.Wrong("unknown argument \"" + a + "\"");
    program = program || (a.rfind("--program=", 0) == 0 && a.size() > 10);
  }
  if (!program) return commandLine.Wrong("--program is required");
  return -1;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The window system to use: the one asked for or found, with drawing off screen as the
// fallback, so that a display that cannot be opened never ends the report; "" for none.
QByteArray Platforms() {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty()) {
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty()) platform = "wayland";
    if (!qgetenv("DISPLAY").isEmpty()) platform += platform.isEmpty() ? "xcb" : ";xcb";
    if (platform.isEmpty()) return "";
  }
  return platform.contains("offscreen") ? platform : platform + ";offscreen";
}

// A user can answer a dialog: Qt draws on a display.
bool CanShowDialog() {
  if (!QCoreApplication::instance()) return false;
  const QString name = QGuiApplication::platformName();
  return name != QStringLiteral("offscreen") && name != QStringLiteral("minimal");
}

}  // namespace

int main(int argc, char** argv) {
  if (int answer = AnswerCommandLine(argc, argv); answer >= 0) return answer;
  std::map<std::string, std::string> value;
  std::vector<std::string> programArguments;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (a.rfind("--", 0) != 0 || eq == std::string::npos) continue;
    std::string name = a.substr(2, eq - 2);
    if (name == "arg")
      programArguments.push_back(a.substr(eq + 1));
    else
      value[name] = a.substr(eq + 1);
  }
  const std::string program = value["program"];
  if (program.empty()) return 2;

  int guiArgc = 1;
  char* guiArgv[] = {argv[0], nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QByteArray platforms = Platforms(); !platforms.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", platforms);
    app = std::make_unique<QApplication>(guiArgc, guiArgv);
  }
  const std::string appName = value["app"];
  QCoreApplication::setApplicationName(QString::fromStdString(appName.empty() ? value["module"] : appName));

  TEurekaModuleOptions* options = CurrentEurekaLogOptions();
  options->SetExceptionDialogOptions(static_cast<uint32_t>(std::strtoul(value["dialog"].c_str(), nullptr, 10)));
  options->SetTerminateBtnOperation(value["terminate"] == "1" ? toRestart : toTerminate);

  std::unique_ptr<CEnv> env;
  if (!appName.empty()) {
    try {
      env = std::make_unique<CEnv>(appName, true, nullptr);
      env->ModuleName = value["module"];
      env->ProgramFolder = value["program-folder"].empty() ? FolderOf(program) : value["program-folder"];
      env->SupportToolFolder = env->SupportToolFolder.empty() ? env->ProgramFolder : env->SupportToolFolder;
      env->FileSize = CEnv::_GetFileSize(program);
      env->InstallTime = CEnv::InstallTimeOf(program);
      env->StartedAt = std::strtod(value["started"].c_str(), nullptr);
    } catch (const std::exception&) {
      env.reset();  // no environment: the crash log and the mail only
    }
  }
  if (env && !value["folder"].empty())
    ResumeErrorReporting(env.get(), value["folder"], value["stamp"], value["to"]);
  else
    options->SetEMailAddresses(value["to"]);
  options->SetEMailSubject(value["subject"]);
  options->SetOutputPath(value["output"]);

  TEurekaExceptionRecord record;
  const int signal = std::atoi(value["signal"].c_str());
  record.ClassName = std::string(FaultHandler::SignalName(signal)) + " (signal " + std::to_string(signal) + ")";
  std::string cause = " at address " + value["address"];
  if (value.count("sender"))
    cause = value["sender"] == value["pid"] ? ", raised by the program itself" : ", sent by process " + value["sender"];
  record.Message = std::string(FaultHandler::SignalText(signal)) + cause;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[64];
  std::snprintf(when, sizeof when, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  record.Time = when;
  record.ThreadId = std::strtoul(value["thread"].c_str(), nullptr, 10);
  record.ProcessId = std::atoi(value["pid"].c_str());
  // The handler's record, once the handler has let go of the file.
  record.LogRecord = CrashLog::FaultRecord(value["record"], record.ProcessId, record.ThreadId);
  if (!record.LogRecord.empty()) record.LogFile = value["record"];
  FaultHandler::Record fault = FaultHandler::ParseRecord(record.LogRecord, 0);
  record.ThreadName = fault.ThreadName;
  record.CallStack = CallStack::Describe(fault.Frames, fault.Modules, true);

  // The program again, from its own path, with the arguments it was given.
  std::vector<std::string> restart = {program};
  if (!programArguments.empty()) restart.insert(restart.end(), programArguments.begin() + 1, programArguments.end());
  ReportFault(record, env.get(), CanShowDialog(), restart);
  return 0;
}

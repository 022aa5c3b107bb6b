#include "ErrorReporting.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "CEnv.h"
#include "ErrorLogFolder.h"
#include "EurekaLog.h"
#include "RegistryStore.h"

std::atomic<CEnv*> ReportEnv{nullptr};
std::string ErrorLogFolder;
std::string BugReportSubject;
std::string ReportTimeStamp;
bool ShowsExceptionDialog = false;
bool RestartsOnTerminate = false;

namespace {

void ShowNotInstalledBox() {
  const char text[] = "EurekaLog is not installed or initialized correctly!";
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR!"), QString::fromUtf8(text), QMessageBox::Ok);
    box.exec();
  } else {
    // No application object yet (the console sets up its diagnostics before it): the
    // text goes to the error output.
    std::fprintf(stderr, "ERROR! %s\n", text);
  }
}

}  // namespace

std::string ReadBugReportAddress(const std::string& appName) {
  const std::string key = "Software\\Movrani\\" + appName;
  for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
    try {
      if (auto v = registry::GetString(hive, key, "BugReportAddress"); v && !v->empty()) return *v;
    } catch (const std::exception&) {
      // An unreadable hive holds no setting.
    }
  }
  return "";
}

void InitErrorReporting(CEnv* env) {
  ReportEnv = env;
  char stamp[20] = "";
  CEnv::GetTimeStamp(stamp, "MY");
  ReportTimeStamp = stamp;
  ErrorLogFolder = ChooseErrorLogFolder(env);

  if (!IsEurekaLogInstalled()) ShowNotInstalledBox();
  ResumeErrorReporting(env, ErrorLogFolder, ReportTimeStamp, ReadBugReportAddress(env->AppName));
}

void ResumeErrorReporting(CEnv* env, const std::string& folder, const std::string& timeStamp,
                          const std::string& recipients) {
  ReportEnv = env;
  ReportTimeStamp = timeStamp;
  ErrorLogFolder = folder;

  AttachedFilesRequest = OnAttachedFilesRequest;
  ExceptionNotify = OnExceptionNotify;
  ExceptionActionNotify = OnExceptionActionNotify;

  BugReportSubject = "(!) Bug report for " + env->AppName + " v" + env->Version;

  TEurekaModuleOptions* options = CurrentEurekaLogOptions();
  options->SetEMailAddresses(recipients);
  options->SetEMailSubject(BugReportSubject);
  options->SetOutputPath(ErrorLogFolder);

  ShowsExceptionDialog = (options->ExceptionDialogOptions() & 1u) != 0;
  RestartsOnTerminate = options->TerminateBtnOperation() != 0;

  // What the reporter program needs to go on with this run's files after a fault.
  SetFaultReportArguments({"--folder=" + ErrorLogFolder, "--stamp=" + ReportTimeStamp});
}

void EndErrorReporting() {
  InitEurekaLogInSharedcoreDLL(nullptr);
  ReportEnv = nullptr;
}

void OnAttachedFilesRequest(const TEurekaExceptionRecord& /*record*/, CDynamicStringsArray& AttachedFiles) {
  CDynamicStringsArray files;
  for (const char* pattern : {"*.log", "*.elf", "*.reg"}) {
    CEnv::GetFilesList(ErrorLogFolder, pattern, &files);
    for (int i = 0; i < files.Count; ++i) AttachedFiles.AddItem(files[i]);
    files.ClearItems();
  }
}

void OnExceptionNotify(const TEurekaExceptionRecord& /*record*/, bool& /*Handled*/) {
  ExportMakerRegistry();
  WriteEnvironmentReport();
}

void OnExceptionActionNotify(const TEurekaExceptionRecord& /*record*/, TEurekaActionType EurekaAction,
                             bool& /*Execute*/) {
  switch (EurekaAction) {
    case atSendingEmail:
      CurrentEurekaLogOptions()->SetEMailSubject(BugReportSubject);
      break;
    case atSentEmail:
      if (CEnv* env = ReportEnv.load()) {
        CEnv::DeleteFiles(env->ProgramFolder, "*.elf");
        CEnv::DeleteFiles(env->ProgramFolder, "*.reg");
      }
      break;
    case atSavedLogFile:
      if (!ShowsExceptionDialog) {
        SetEurekaLogState(false);
        ForceApplicationTermination(RestartsOnTerminate ? toRestart : toTerminate);
      }
      break;
    default:
      break;
  }
}

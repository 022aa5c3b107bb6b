#include "ErrorReporting.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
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
  SetFaultReportArguments(
      {"--folder=" + ErrorLogFolder, "--stamp=" + ReportTimeStamp, "--program-folder=" + env->ProgramFolder});
}

void EndErrorReporting() {
  InitEurekaLogInSharedcoreDLL(nullptr);
  ReportEnv = nullptr;
}

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void OnAttachedFilesRequest(const TEurekaExceptionRecord& /*record*/, CDynamicStringsArray& AttachedFiles) {
  // The logs of the folder; the crash log's record is the reporter's to attach, and of
  // the exports only this run's own: the folder may hold other reports' files.
  CDynamicStringsArray files;
  CEnv::GetFilesList(ErrorLogFolder, "*.log", &files);
  for (int i = 0; i < files.Count; ++i) AttachedFiles.AddItem(files[i]);
  std::vector<std::string> exports = RegistryExportFiles();
  std::sort(exports.begin(), exports.end());
  for (const std::string& file : exports)
    if (::access(file.c_str(), F_OK) == 0) AttachedFiles.AddItem(file);
}

void OnExceptionNotify(const TEurekaExceptionRecord& /*record*/, bool& /*Handled*/) {
  ExportMakerRegistry();
  WriteEnvironmentReport();
}

void OnExceptionActionNotify(const TEurekaExceptionRecord& record, TEurekaActionType EurekaAction,
                             bool& /*Execute*/) {
  switch (EurekaAction) {
    case atSendingEmail:
      CurrentEurekaLogOptions()->SetEMailSubject(BugReportSubject);
      break;
    case atSentEmail:
      // What the report wrote into the program folder, and nothing else: its record of
      // the crash log (the file goes when nothing else is left in it), its exports.
      if (CEnv* env = ReportEnv.load()) {
        if (!record.LogFile.empty() && FolderOf(record.LogFile) == env->ProgramFolder) RemoveCrashLogRecord(record);
        for (const std::string& file : RegistryExportFiles())
          if (FolderOf(file) == env->ProgramFolder) ::unlink(file.c_str());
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

// Entry of the statistics console: builds the process-wide objects, lets one console
// run at a time, creates the four windows, runs the message loop and tears down.
#include <QApplication>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "CEnv.h"
#include "CProcess.h"
#include "CStandAloneConfig.h"
#include "CloseOnSignals.h"
#include "DamagedHiveNotice.h"
#include "DamagedSettingsNotice.h"
#include "DisplayCheck.h"
#include "ErrorReporting.h"
#include "Exception.h"
#include "LocaleTable.h"
#include "NamedMutex.h"
#include "QtTranslation.h"
#include "StartFailureBox.h"
#include "StatdeskGlobals.h"
#include "StringUtils.h"
#include "TCrashReportApplication.h"
#include "TExportForm.h"
#include "TStatdeskMainForm.h"
#include "TfrmBrowseForComputer.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

namespace {

// The argument text: the arguments after the program name, joined by single blanks.
std::string ArgumentText(int argc, char* argv[]) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

// The windows in the order of their creation; destroyed in the reverse order.
void DestroyWindows() {
  delete ExportForm;
  ExportForm = nullptr;
  delete frmBrowseForComputer;
  frmBrowseForComputer = nullptr;
  delete frmMsgBox;
  frmMsgBox = nullptr;
  delete StatdeskMainForm;
  StatdeskMainForm = nullptr;
}

// Steps inside the guarded section: the switch, the single-instance lock, the process
// id, the windows and the message loop.
void RunConsole(const std::string& arguments, int& argc, char* argv[],
                std::unique_ptr<QApplication>& application) {
  if (STRINGS_IDENTICAL_NO_CASE(arguments, std::string("-UV"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    _exit(0);
  }

  // Never closed: the system releases the lock when the process ends. Held by a static
  // so that it stays reachable however the start ends.
  static NamedMutex* const mutex = new NamedMutex("Statdesk");
  if (mutex->AlreadyExists()) {
    mutex->Close();
    AppEnv->ClearModulePID();
    _exit(0);
  }

  AppEnv->WriteModulePID(static_cast<uint32_t>(getpid()));

  // Exceptions that escape an event handler go to the crash reporter.
  application = std::make_unique<TCrashReportApplication>(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.movrani.Statdesk"));
  // Qt's dialogs and text menus in the language of the user's locale.
  QtTranslation::Install(LocaleTable::UserLocaleName());
  CreateDataModule();

  StatdeskMainForm = new TStatdeskMainForm(nullptr);
  frmMsgBox = new TfrmMsgBox(nullptr);
  frmBrowseForComputer = new TfrmBrowseForComputer(nullptr);
  ExportForm = new TExportForm(nullptr);

  StatdeskMainForm->show();
  // Only the one console, with its windows made, moves a damaged settings file aside;
  // the process id then goes into the fresh store.
  const registry::DamagedHiveNotice damaged = registry::SetDamagedHivesAside();
  if (damaged.UserHiveMoved) AppEnv->WriteModulePID(static_cast<uint32_t>(getpid()));
  ShowDamagedSettings(frmMsgBox, damaged.Parts);
  new CloseOnSignals(StatdeskMainForm);  // SIGTERM, SIGINT, SIGHUP close the window
  QApplication::exec();

  AppEnv->ClearModulePID();
}

int Start(int argc, char* argv[]) {
  // A write past a file-size limit fails with EFBIG, which the writer reports, instead
  // of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string arguments = ArgumentText(argc, argv);

  AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
  auto* processList = new CProcess();  // held until the shut-down; nothing else uses it
  AppConfig = new CStandAloneConfig(AppEnv);
  AppEnv->LogLocationMode = 1;
  InitErrorReporting(AppEnv);
  InitEurekaLogInSharedcoreDLL(AppEnv);

  std::unique_ptr<QApplication> application;
  try {
    try {
      RunConsole(arguments, argc, argv, application);
    } catch (const Exception&) {
      throw;
    } catch (...) {
      // Any other thrown object is reported as an Exception without a message.
      throw Exception("");
    }
  } catch (const Exception& e) {
    WriteErrorReport(999, e.Message());
  }

  AppEnv->ClearModulePID();
  DestroyWindows();
  DestroyDataModule();
  delete processList;
  EndErrorReporting();
  delete AppEnv;
  AppEnv = nullptr;
  application.reset();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A display that cannot be reached ends the start with one line, before anything is
  // made; the switch "-UV" shows nothing and needs none.
  if (!STRINGS_IDENTICAL_NO_CASE(ArgumentText(argc, argv), std::string("-UV")))
    DisplayCheck::RequireDisplay("Statdesk", argc, argv);
  try {
    return Start(argc, argv);
  } catch (const std::exception& e) {
    // A failure before the guarded section (the environment, the settings object or
    // the diagnostic set-up) ends the program with its message instead of an abort.
    ShowStartFailure(argc, argv, e.what());
    return 1;
  }
}

// A small program for the crash-report tests: an offscreen window whose button handler
// throws, in a program set up as the console is (environment, diagnostics, crash
// reporter). Usage: crash-probe FOLDER MODE
//   FOLDER  used as the program folder (so the error-log folder, for a writable one)
//   MODE    "continue": the reporter's dialog is answered with Continue, then the probe
//                       ends with exit code 0
//           "silent":   the reporter shows no dialog (the hooks end the program)
//           "restart":  as silent, with the terminate operation "restart"; the restarted
//                       probe writes FOLDER/restarted and ends with 0
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <string>

#include "CEnv.h"
#include "ErrorReporting.h"
#include "EurekaLog.h"
#include "Exception.h"
#include "TCrashReportApplication.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1];
  const std::string mode = argv[2];
  TCrashReportApplication app(argc, argv);

  if (mode == "restart" && std::getenv("CRASH_PROBE_RESTARTED")) {
    FILE* f = std::fopen((folder + "/restarted").c_str(), "w");
    if (f) std::fclose(f);
    return 0;
  }

  auto* env = new CEnv("Movra Tallivex Server", true, nullptr);
  env->ProgramFolder = folder;
  env->LogLocationMode = 1;
  TEurekaModuleOptions* options = CurrentEurekaLogOptions();
  options->SetExceptionDialogOptions(mode == "continue" ? 1 : 0);
  options->SetTerminateBtnOperation(mode == "restart" ? toRestart : toTerminate);
  if (mode == "restart") setenv("CRASH_PROBE_RESTARTED", "1", 1);
  InitErrorReporting(env);
  InitEurekaLogInSharedcoreDLL(env);

  QPushButton button(QStringLiteral("Fail"));
  QObject::connect(&button, &QPushButton::clicked, [] { throw Exception("probe failure"); });
  button.show();

  // Answers the reporter's dialog with Continue, then ends the loop.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Continue")) b->click();
      QTimer::singleShot(0, &app, &QCoreApplication::quit);
    }
  });
  answer.start(50);
  QTimer::singleShot(0, &button, &QPushButton::click);
  // Bounded: a probe that is never answered ends by itself.
  QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}

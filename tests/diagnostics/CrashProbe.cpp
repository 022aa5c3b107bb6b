// A small program for the crash-report tests: an offscreen window whose button handler
// throws, in a program set up as the console is (environment, diagnostics, crash
// reporter). Usage: crash-probe FOLDER MODE
//   FOLDER  used as the program folder (so the error-log folder, for a writable one)
//   MODE    "continue": the reporter's dialog is answered with Continue (its text is
//                       written first to the file $CRASH_PROBE_DIALOG when that is set),
//                       then the probe ends with exit code 0
//           "unanswered": as continue, but nobody answers the dialog
//           "silent":   the reporter shows no dialog (the hooks end the program)
//           "restart":  as silent, with the terminate operation "restart"; the restarted
//                       probe writes FOLDER/restarted and ends with 0
//           "null":     the handler writes through a null pointer
//           "null-restart": as null, without dialog and with the terminate operation
//                       "restart" (the restarted probe writes FOLDER/restarted)
//           "null-display": as null, with a display that cannot be opened for the
//                       reporter (DISPLAY names none, no Qt platform asked for)
//           "overflow": the handler recurses until the stack overflows
//           "worker-overflow": a worker thread named "probe-worker", with its own signal
//                       stack, does the same
//           "abort":    the handler calls abort()
//           "terminate": a worker thread lets an Exception escape (std::terminate)
//           "idle":     writes FOLDER/ready once set up and waits to be killed
// The fault modes keep the default options (dialog shown, terminate); the reporter
// program is found through $MOVRANI_CRASH_REPORTER.
#include <pthread.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "CEnv.h"
#include "ErrorReporting.h"
#include "EurekaLog.h"
#include "FaultHandler.h"
#include "Exception.h"
#include "TCrashReportApplication.h"

namespace {

// Deep enough to overflow any stack; the volatile buffer keeps every frame.
volatile bool g_deeper = true;

__attribute__((noinline)) int Recurse(int depth) {
  volatile char buffer[1024];
  buffer[0] = static_cast<char>(depth);
  return (g_deeper ? Recurse(depth + 1) : 0) + buffer[0];
}

// Null, but not known to the compiler to be.
int* volatile g_target = nullptr;

// A real fault, also in the sanitizer build.
__attribute__((noinline, no_sanitize("null"))) void WriteThroughNull() { *g_target = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1];
  const std::string mode = argv[2];
  TCrashReportApplication app(argc, argv);

  const bool restart = mode == "restart" || mode == "null-restart";
  if (restart && std::getenv("CRASH_PROBE_RESTARTED")) {
    FILE* f = std::fopen((folder + "/restarted").c_str(), "w");
    if (f) std::fclose(f);
    return 0;
  }

  auto* env = new CEnv("Movra Tallivex Server", true, nullptr);
  env->ProgramFolder = folder;
  env->LogLocationMode = 1;
  TEurekaModuleOptions* options = CurrentEurekaLogOptions();
  const bool fault = mode == "null" || mode == "null-display" || mode == "overflow" || mode == "worker-overflow" ||
                     mode == "terminate" || mode == "idle" || mode == "abort";
  options->SetExceptionDialogOptions(mode == "continue" || mode == "unanswered" || fault ? 1 : 0);
  options->SetTerminateBtnOperation(restart ? toRestart : toTerminate);
  if (restart) setenv("CRASH_PROBE_RESTARTED", "1", 1);
  InitErrorReporting(env);
  InitEurekaLogInSharedcoreDLL(env);

  QPushButton button(QStringLiteral("Fail"));
  QObject::connect(&button, &QPushButton::clicked, [&] {
    if (mode == "null-display") {
      unsetenv("QT_QPA_PLATFORM");
      setenv("DISPLAY", "127.0.0.1:77", 1);
    }
    if (mode == "null" || mode == "null-restart" || mode == "null-display") WriteThroughNull();
    if (mode == "overflow") Recurse(0);
    if (mode == "worker-overflow")
      std::thread([] {
        pthread_setname_np(pthread_self(), "probe-worker");
        FaultHandler::ThreadStackGuard guard;
        Recurse(0);
      }).join();
    if (mode == "abort") std::abort();
    if (mode == "terminate") std::thread([] { throw Exception("worker failure"); }).join();
    if (mode == "idle") {
      FILE* f = std::fopen((folder + "/ready").c_str(), "w");
      if (f) std::fclose(f);
      return;
    }
    throw Exception("probe failure");
  });
  button.show();

  // Answers the reporter's dialog with Continue, then ends the loop.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (mode == "unanswered") return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (const char* keep = std::getenv("CRASH_PROBE_DIALOG")) {
        if (FILE* f = std::fopen(keep, "w")) {
          std::fputs(box->text().toUtf8().constData(), f);
          std::fclose(f);
        }
      }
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

// Movra Wirepost: the message sender's entry.
#include <QApplication>
#include <csignal>
#include <memory>
#include <string>

#include "CEnv.h"
#include "CloseOnSignals.h"
#include "CommandLine.h"
#include "DamagedSettingsBox.h"
#include "DisplayCheck.h"
#include "ErrorReporting.h"
#include "Exception.h"
#include "ShowException.h"
#include "TfWirepost.h"
#include "WirepostApplication.h"
#include "WirepostGlobals.h"

int main(int argc, char** argv) {
  // A display that cannot be reached ends the start with one line, before anything is made.
  DisplayCheck::RequireDisplay("Wirepost", argc, argv);
  // A write past a file-size limit fails with EFBIG, which the writer reports, instead
  // of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Taken before Qt removes the options it knows from argv.
  const std::string tail = CommandLineTail(argc, argv);
  // The window is laid out in screen pixels and is not scaled by the screen's pixels
  // per inch, unless the user asks for scaling.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Error reporting is set up before the application object; the application object is
  // made before the last-chance handler shows its box.
  std::unique_ptr<WirepostApplication> app;
  try {
    AppEnv = new CEnv("Movra Wirepost (Tallivex Edition)", true, nullptr);
    InitErrorReporting(AppEnv);
    InitEurekaLogInSharedcoreDLL(AppEnv);
    app = std::make_unique<WirepostApplication>(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.movrani.Wirepost"));
    QCoreApplication::setApplicationName(QStringLiteral("Movra Wirepost"));
    fWirepost = new TfWirepost();
    CommandLineText = tail;
    fWirepost->show();
    ShowDamagedSettings(fWirepost);
    new CloseOnSignals(fWirepost);  // SIGTERM, SIGINT, SIGHUP close the window
    app->exec();
  } catch (const Exception& e) {
    if (!app) app = std::make_unique<WirepostApplication>(argc, argv);
    ShowException(e);
  } catch (...) {
    if (!app) app = std::make_unique<WirepostApplication>(argc, argv);
    ShowException(Exception(""));
  }
  return 0;
}

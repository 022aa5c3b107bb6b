// Movra Wirepost: the message sender's entry.
#include <QApplication>
#include <string>

#include "CEnv.h"
#include "CommandLine.h"
#include "DamagedSettingsBox.h"
#include "ErrorReporting.h"
#include "Exception.h"
#include "ShowException.h"
#include "TfWirepost.h"
#include "WirepostApplication.h"
#include "WirepostGlobals.h"

int main(int argc, char** argv) {
  // Taken before Qt removes the options it knows from argv.
  const std::string tail = CommandLineTail(argc, argv);
  // The window is laid out in screen pixels and is not scaled by the screen's pixels
  // per inch, unless the user asks for scaling.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // The application object exists before the entry's steps, so that the last-chance
  // handler can always show its box.
  WirepostApplication app(argc, argv);
  try {
    AppEnv = new CEnv("Movra Wirepost (Tallivex Edition)", true, nullptr);
    InitErrorReporting(AppEnv);
    InitEurekaLogInSharedcoreDLL(AppEnv);
    QCoreApplication::setApplicationName(QStringLiteral("Movra Wirepost"));
    fWirepost = new TfWirepost();
    CommandLineText = tail;
    fWirepost->show();
    ShowDamagedSettings(fWirepost);
    app.exec();
  } catch (const Exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(""));
  }
  return 0;
}

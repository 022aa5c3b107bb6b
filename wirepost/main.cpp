// Movra Wirepost: the message sender's entry.
#include <QApplication>
#include <string>

#include "CEnv.h"
#include "ErrorReporting.h"
#include "Exception.h"
#include "ShowException.h"
#include "TfWirepost.h"
#include "WirepostApplication.h"
#include "WirepostGlobals.h"

namespace {

// argv[1..] joined by single blanks, quotes and all.
std::string CommandLineTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object exists before the entry's steps, so that the last-chance
  // handler can always show its box.
  WirepostApplication app(argc, argv);
  try {
    AppEnv = new CEnv("Movra Wirepost (Tallivex Edition)", true, nullptr);
    InitErrorReporting(AppEnv);
    InitEurekaLogInSharedcoreDLL(AppEnv);
    QCoreApplication::setApplicationName(QStringLiteral("Movra Wirepost"));
    fWirepost = new TfWirepost();
    CommandLineText = CommandLineTail(argc, argv);
    fWirepost->show();
    app.exec();
  } catch (const Exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception(""));
  }
  return 0;
}

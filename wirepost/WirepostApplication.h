// The application object: a QApplication whose event dispatch hands an exception that
// escapes an event handler to the crash reporter; when the reporter is off it is shown
// in the standard exception box, so that the program goes on, as the class library's
// default exception handling does.
#pragma once

#include <QApplication>

class WirepostApplication : public QApplication {
  Q_OBJECT

 public:
  WirepostApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The application object: a QApplication whose event dispatch catches an Exception
// that escapes an event handler and shows it in the standard exception box, so that
// the program goes on, as the class library's default exception handling does.
#pragma once

#include <QApplication>

class WirepostApplication : public QApplication {
  Q_OBJECT

 public:
  WirepostApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

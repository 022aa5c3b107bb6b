// An application object whose event dispatch hands an exception that escapes an event
// handler to the crash reporter; when the reporter is off (or declines), the exception
// is shown in a critical box captioned with the application's name, and the program
// goes on.
#pragma once

#include <QApplication>

class TCrashReportApplication : public QApplication {
  Q_OBJECT

 public:
  TCrashReportApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

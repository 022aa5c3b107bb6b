/*
 * Wraps QApplication::notify in a catch-all, so an escaping exception goes to
 * HandleApplicationException. When that returns false, a critical box shows the exception and
 * dispatch goes on.
 */
#include "TCrashReportApplication.h"

#include <QMessageBox>
#include <exception>

#include "EurekaLog.h"

TCrashReportApplication::TCrashReportApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TCrashReportApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    if (!HandleApplicationException(e)) {
      QString text;
      try {
        // Rethrown only to read what() of a std::exception; any other type leaves the box's text
        // empty.
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        text = QString::fromStdString(x.what());
      } catch (...) {
      }
      QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                      QApplication::activeWindow());
      box.exec();
    }
  }
  return false;
}

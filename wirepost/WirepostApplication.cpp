/*
 * Wraps Qt's event dispatch so that any thrown object goes to HandleApplicationException, and
 * ShowException runs only when that call returns false.
 */
#include "WirepostApplication.h"

#include "EurekaLog.h"
#include "Exception.h"
#include "ShowException.h"

WirepostApplication::WirepostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool WirepostApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const Exception& e) {
    if (!HandleApplicationException(std::current_exception())) ShowException(e);
  } catch (const std::exception& e) {
    if (!HandleApplicationException(std::current_exception())) ShowException(Exception(e.what()));
  } catch (...) {
    // Any other thrown object reaches the reporter too; shown without a message.
    if (!HandleApplicationException(std::current_exception())) ShowException(Exception(""));
  }
  // Reached only after a catch; false tells Qt the event went unhandled, and the event loop keeps
  // running.
  return false;
}

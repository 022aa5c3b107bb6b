// Ends the program on SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C in the
// terminal that started it) as a close of its main window, so that the window's own
// close path runs. The handler only writes the signal's number into a pipe; a socket
// notifier reads it on the UI thread and closes the window there. A second signal,
// once one has come, ends the process at once by the signal's default action.
// One per process: the handlers and the pipe are the process's.
#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

class CloseOnSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; lives as the window's child.
  explicit CloseOnSignals(QWidget* window);

 private:
  void OnSignalled();

  QPointer<QWidget> window_;
  QSocketNotifier* notifier_ = nullptr;
};

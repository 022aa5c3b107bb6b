// The refresh worker of the console's main window. One instance per refresh: the tick
// creates it suspended, starts it, and it frees itself when its body has returned.
// The body talks to the server and fetches the file on the worker; every step that
// touches controls, the data module, the copy in use or the graph flags is handed to
// the UI thread and waited for. It reaches the window through StatdeskMainForm, which
// must outlive it. Running() tells whether a worker has not yet ended.
#pragma once

#include <QThread>
#include <atomic>

class CRefreshDataThread : public QThread {
  Q_OBJECT

 public:
  // Never starts by itself: Start() (or QThread::start) does.
  explicit CRefreshDataThread(bool createSuspended);
  ~CRefreshDataThread() override;

  // Frees the object once its body has returned.
  void SetFreeOnTerminate(bool on);
  void Start();

  // Number of workers created and not yet ended (0 or 1 in the console).
  static int Running();

 protected:
  void run() override;
  // The refresh: change test, download, page and list fill, timer on again.
  virtual void Execute();

 private:
  void SetDebuggerThreadName();
  std::atomic<bool> ended_{false};
  static std::atomic<int> running_;
};

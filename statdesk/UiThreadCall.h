// Runs a step on the UI thread and waits for it. Called on the UI thread, the step
// runs at once; called on another thread, it is queued to the application object and
// the caller blocks until it has run (a blocking queued call). An exception that the
// step raises is carried back and raised again in the caller's thread.
#pragma once

#include <functional>

class UiThreadCall {
 public:
  static void Run(const std::function<void()>& step);
  // Whether the calling thread is the application's UI thread.
  static bool OnUiThread();
};

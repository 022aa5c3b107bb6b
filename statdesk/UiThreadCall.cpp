/*
 * Runs the step directly on the UI thread. From any other thread it queues a wrapping lambda with
 * a blocking connection; the lambda stores the step's exception for the caller to rethrow.
 */
#include "UiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>

#include "Exception.h"

bool UiThreadCall::OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object, every thread counts as the UI thread and the step runs
  // directly.
  return !app || QThread::currentThread() == app->thread();
}

void UiThreadCall::Run(const std::function<void()>& step) {
  if (OnUiThread()) {
    step();
    return;
  }
  std::exception_ptr failure;
  const bool queued = QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          step();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!queued) throw Exception("The step could not be handed to the UI thread.");
  if (failure) std::rethrow_exception(failure);
}

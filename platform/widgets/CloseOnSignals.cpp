#include "CloseOnSignals.h"

#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeFds[2] = {-1, -1};
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

// Async-signal-safe only: a flag, write(2), sigaction(2), raise(3).
void OnSignal(int sig) {
  const int savedErrno = errno;
  if (signalled.exchange(true)) {
    // The close is under way already: this one ends the process. The signal is
    // blocked while its handler runs; it is delivered with the default action on return.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  } else {
    const char number = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &number, 1);
  }
  errno = savedErrno;
}

}  // namespace

CloseOnSignals::CloseOnSignals(QWidget* window) : QObject(window), window_(window) {
  if (pipeFds[0] < 0 && pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;  // without its pipe the program keeps the signals' default actions
  }
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::OnSignalled);
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one handler at a time
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void CloseOnSignals::OnSignalled() {
  char numbers[16];
  while (read(pipeFds[0], numbers, sizeof numbers) > 0) {
  }
  // The window's close: its close path runs (or is kept for the end of what it waits for).
  if (window_) window_->close();
}

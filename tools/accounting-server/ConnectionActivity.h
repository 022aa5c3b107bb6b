// What the accept loop of the accounting server sees of one connection: idle since a
// moment (waiting for a request of which nothing has arrived yet), busy while a request
// is under way (from its first byte to the end of its reply and file), or closing once
// the accept loop chose it to make room for a waiting client. The connection's thread
// and the accept loop change it from their own threads; a request that begins and a
// close that is chosen at the same moment cannot both win.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class ConnectionActivity {
 public:
  static constexpr int64_t Busy = -1;
  static constexpr int64_t Closing = -2;

  explicit ConnectionActivity(int64_t idleSinceMs) : state_(idleSinceMs) {}

  // The clock of the idle times (milliseconds of the monotonic clock).
  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // A request begins; false when the connection is being closed.
  bool Begin() {
    int64_t s = state_.load();
    while (s != Closing)
      if (state_.compare_exchange_weak(s, Busy)) return true;
    return false;
  }
  // The request is answered: idle from now on (unless the connection is being closed).
  void End(int64_t nowMs) {
    int64_t busy = Busy;
    state_.compare_exchange_strong(busy, nowMs);
  }
  // Since when it has been idle (milliseconds), or Busy, or Closing.
  int64_t State() const { return state_.load(); }
  // Chooses it for closing if it is still idle since idleSinceMs; true when chosen.
  bool Close(int64_t idleSinceMs) { return idleSinceMs >= 0 && state_.compare_exchange_strong(idleSinceMs, Closing); }

 private:
  std::atomic<int64_t> state_;
};

// A messenger peer on 127.0.0.1 that takes one session request and holds it: once the
// request has come, it runs a step of the test on its own thread while the sender
// waits for the answer (a look at the screen), then ends the session unanswered.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

class HeldSessionPeer {
 public:
  HeldSessionPeer();
  ~HeldSessionPeer();
  HeldSessionPeer(const HeldSessionPeer&) = delete;
  HeldSessionPeer& operator=(const HeldSessionPeer&) = delete;

  uint16_t Port() const { return port_; }
  // Serves the next session on a thread of its own; whileHeld runs when its request has
  // come (within 20 s of the call).
  void ServeOne(std::function<void()> whileHeld);
  // Waits until that session ended.
  void Join();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

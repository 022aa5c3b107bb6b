// A TCP listener on 127.0.0.1 that accepts connections, counts them and closes each at
// once, so that a client sees the peer end the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class ConnectionCounter {
 public:
  ConnectionCounter();
  ~ConnectionCounter();
  uint16_t Port() const { return port_; }
  int Count() const { return count_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> count_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

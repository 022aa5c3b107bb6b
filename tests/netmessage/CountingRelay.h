// A TCP relay on 127.0.0.1 in front of a peer on another loopback port: it counts the
// connections it accepts and carries each one's bytes both ways to a connection of its
// own to the peer, until either side closes. Shows how many sessions a client opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CountingRelay {
 public:
  explicit CountingRelay(uint16_t peerPort);
  ~CountingRelay();
  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  uint16_t Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  void Accept();
  void Carry(int client);

  uint16_t peerPort_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> carriers_;
  std::thread acceptor_;
};

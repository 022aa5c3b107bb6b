// A NetBIOS name server on 127.0.0.1 (UDP, a free port) for the messenger tests: it
// answers name queries for the names registered with it, "no such name" for others,
// and can be told to stay silent for the first requests or for all of them. It
// counts the requests and keeps the flags of the last one.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class FakeNameServer {
 public:
  // silentFor: requests left unanswered before the first answer (-1: all of them).
  explicit FakeNameServer(int silentFor = 0);
  ~FakeNameServer();
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  // name: the 15 bytes before the suffix, blanks trimmed ("COLLEAGUE"), as it goes on
  // the wire in the DOS code page.
  void Register(const std::string& name, uint8_t suffix, in_addr address);
  uint16_t Port() const { return port_; }
  int Requests() const { return requests_; }
  uint16_t LastFlags() const { return lastFlags_; }

 private:
  void Serve();
  int fd_ = -1;
  uint16_t port_ = 0;
  int silentFor_;
  std::mutex mutex_;
  std::map<std::string, in_addr> names_;  // name + suffix byte
  std::atomic<int> requests_{0};
  std::atomic<uint16_t> lastFlags_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

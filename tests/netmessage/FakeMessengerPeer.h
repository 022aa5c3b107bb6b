// A messenger peer on 127.0.0.1 that answers one connection as told: the NetBIOS
// session with a positive answer or a negative one with an error code, then the first
// SMB request with an error status (DOS class and code, or an NT status). For the
// answers smbd cannot be made to give.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class FakeMessengerPeer {
 public:
  struct Answer {
    int negativeSession = -1;  // >= 0: refuse the session with this code
    bool ntStatus = false;
    uint8_t dosClass = 0;
    uint16_t dosCode = 0;
    uint32_t status = 0;       // the NT status when ntStatus
  };

  explicit FakeMessengerPeer(Answer answer);
  ~FakeMessengerPeer();
  uint16_t Port() const { return port_; }

 private:
  void Serve();
  Answer answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

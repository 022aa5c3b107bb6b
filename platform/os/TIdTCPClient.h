// Blocking TCP client (the stand-in for Indy's TIdTCPClient).
//
// Connect resolves Host through the system resolver (IPv4 and IPv6) and tries each
// address until one answers; resolving and connecting together take at most
// ConnectTimeout. Reads and writes move
// exactly the bytes asked for; a read or write that makes no progress for
// ReadTimeout raises. Every failure raises Exception with what failed and where.
// Connect on a connected client closes the old connection first. The client serves
// one exchange at a time: callers on different threads take turns (it has no Qt event
// loop and may be used from any thread). SIGPIPE is never raised.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class TIdTCPClient {
 public:
  TIdTCPClient() = default;
  ~TIdTCPClient();
  TIdTCPClient(const TIdTCPClient&) = delete;
  TIdTCPClient& operator=(const TIdTCPClient&) = delete;

  std::string Host;
  int Port = 8099;
  int ConnectTimeout = 5000;   // milliseconds for the whole connect
  int ReadTimeout = 30000;     // milliseconds without data
  int ReceiveBufferSize = 1024;  // kept for the form's settings; the system sizes the socket

  void Connect();
  void Disconnect();
  // True while the connection is open and the peer has not been seen closing it.
  bool Connected() const;

  // Exactly size bytes.
  void ReadBuffer(void* data, size_t size);
  // Between 1 and size bytes, whatever has arrived; 0 when the peer closed.
  size_t ReadSome(void* data, size_t size);
  void WriteBuffer(const void* data, size_t size);

 private:
  void WaitFor(short events, const char* what);

  mutable std::mutex mutex_;  // guards fd_ against Connect/Disconnect from two threads
  int fd_ = -1;
  std::atomic<bool> peerClosed_{false};
  std::string peer_;          // "host:port" for messages
};

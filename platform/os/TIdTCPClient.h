// Blocking TCP client (the stand-in for Indy's TIdTCPClient).
//
// Connect resolves Host through the system resolver (IPv4 and IPv6) and tries each
// address until one answers; resolving and connecting together take at most
// ConnectTimeout. Reads and writes move exactly the bytes asked for and end by a
// deadline: a whole ReadBuffer or WriteBuffer within ReadTimeout of its call, or by the
// deadline the caller gives, however the bytes trickle in. ReadToFile, for long
// streams, follows a speed rule instead: it fails when fewer than StreamMinBytes arrive
// in any StreamWindow. Every failure raises Exception with what failed and where.
// Connect on a connected client closes the old connection first. The client serves
// one exchange at a time: callers on different threads take turns (it has no Qt event
// loop and may be used from any thread). Cancel is the one call meant for another
// thread while an exchange runs. SIGPIPE is never raised.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class TIdTCPClient {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  TIdTCPClient() = default;
  ~TIdTCPClient();
  TIdTCPClient(const TIdTCPClient&) = delete;
  TIdTCPClient& operator=(const TIdTCPClient&) = delete;

  std::string Host;
  int Port = 8099;
  int ConnectTimeout = 5000;     // milliseconds for the whole connect
  int ReadTimeout = 30000;       // milliseconds for a whole read or write
  int StreamWindow = 30000;      // milliseconds: ReadToFile's speed rule ...
  size_t StreamMinBytes = 65536; // ... wants at least this many bytes in every window
  int ReceiveBufferSize = 1024;  // kept for the form's settings; the system sizes the socket

  void Connect();
  void Disconnect();
  // True while the connection is open and the peer has not been seen closing it.
  bool Connected() const;

  // Exactly size bytes, all of them within ReadTimeout, or by the deadline (late then
  // says why in the message).
  void ReadBuffer(void* data, size_t size);
  void ReadBuffer(void* data, size_t size, Deadline deadline, const std::string& late);
  // Exactly size bytes, all of them within ReadTimeout.
  void WriteBuffer(const void* data, size_t size);
  // Moves exactly size bytes of the stream into the file descriptor at its offset:
  // socket to pipe to file through splice where the system allows it, else through a
  // buffer. done counts the bytes written so far, for the caller's message.
  void ReadToFile(int fileFd, uint64_t size, uint64_t& done);

  // From any thread: ends the exchange under way at once (the socket is shut down, never
  // closed under the thread that polls it) and refuses every later connect.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  int ConnectOne(const void* addrinfo, Deadline deadline, int* err);
  // Waits for the events until the deadline; raises with what, and why on time-out.
  void WaitFor(short events, Deadline deadline, const std::string& what, const std::string& late);
  // Between 1 and size bytes; 0 when the peer closed; raises by the deadline.
  size_t ReadSome(void* data, size_t size, Deadline deadline, const std::string& late);
  [[noreturn]] void FailClosed(const std::string& what);
  void ThrowIfCancelled(const char* what) const;

  mutable std::mutex mutex_;  // guards fd_ and connecting_ against Cancel from another thread
  int fd_ = -1;
  int connecting_ = -1;       // the socket of a connect under way
  std::atomic<bool> peerClosed_{false};
  std::atomic<bool> cancelled_{false};
  std::string peer_;          // "host:port" for messages
};

// The stand-in accounting server: serves the month databases of a folder over the
// Fetchkit protocol (platform/fetchkit/PROTOCOL.md) to several clients at once, one
// thread per connection. While MaxClients connections are open it stops accepting, so
// further clients wait in the listen backlog and are served in order as slots free;
// a connection from an address that already holds MaxPerAddress is closed at once.
// Each request frame must arrive whole within the request time-out; a connection that
// sends a bad frame is closed without harm to the others.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "MonthFolder.h"
#include "MonthRecordCounter.h"
#include "ServerOptions.h"

class AccountingServer {
 public:
  static constexpr int MaxClients = 64;
  static constexpr int MaxPerAddress = 8;
  static constexpr int RequestTimeoutMs = 10000;

  // requestTimeoutMs: how long a connection may take to send a whole frame.
  explicit AccountingServer(ServerOptions options, int requestTimeoutMs = RequestTimeoutMs);
  ~AccountingServer();
  AccountingServer(const AccountingServer&) = delete;
  AccountingServer& operator=(const AccountingServer&) = delete;

  // Binds, listens and starts accepting. Raises Exception when the data folder can't be
  // read or the address can't be used.
  void Start();
  // Closes the listener and every connection and waits for their threads.
  void Stop();
  // The port actually listened on (useful with port 0).
  int Port() const { return port_; }
  const MonthFolder& Folder() const { return folder_; }
  MonthRecordCounter& Counter() { return counter_; }

 private:
  struct Client {
    std::thread thread;
    std::atomic<bool> done{false};
    int fd = -1;
    std::string peer;
  };
  void AcceptLoop();
  void Accept();
  void Reap(bool all);
  void Wake();

  ServerOptions options_;
  MonthFolder folder_;
  MonthRecordCounter counter_;
  int timeoutMs_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex clientsMutex_;
  std::list<std::unique_ptr<Client>> clients_;
};

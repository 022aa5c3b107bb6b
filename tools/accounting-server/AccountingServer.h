// The stand-in accounting server: serves the month databases of a folder over the
// Fetchkit protocol (platform/fetchkit/PROTOCOL.md) to several clients at once, one
// thread per connection. It accepts a waiting client only while fewer than MaxClients
// connections are open; with every slot taken and a client waiting in the listen
// backlog, it closes the connection that has been idle longest (no request under way,
// see ConnectionActivity) and accepts the waiting client in its place; with none idle
// the client waits until a connection ends. Clients are accepted in the order they came.
// A connection from an address that already holds MaxPerAddress is closed at once.
// Each request frame must arrive whole within the request time-out (counted for the
// first from the accept); a file stream that the client takes too slowly ends (see
// ServerConnection); a connection that sends a bad frame is closed without harm to the
// others.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "MonthFolder.h"
#include "MonthRecordCounter.h"
#include "ServerConnection.h"
#include "ServerOptions.h"

class AccountingServer {
 public:
  static constexpr int MaxClients = 64;
  static constexpr int MaxPerAddress = 8;
  static constexpr int RequestTimeoutMs = 10000;

  // requestTimeoutMs: how long a connection may take to send a whole frame;
  // streamSpanMs: the span in which a client must take 64 KiB of a file stream.
  explicit AccountingServer(ServerOptions options, int requestTimeoutMs = RequestTimeoutMs,
                            int streamSpanMs = ServerConnection::StreamSpanMs);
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
    ConnectionActivity activity{ConnectionActivity::NowMs()};
  };
  void AcceptLoop();
  void Accept();
  // With every slot taken: whether a connection chosen for closing is still ending,
  // and whether one is idle now.
  void SlotState(bool* ending, bool* idle);
  // Closes the connection idle longest, for a waiting client; false when none is idle
  // (a connection whose request has begun to arrive is not).
  bool CloseLongestIdle();
  void Reap(bool all);
  void Wake();

  ServerOptions options_;
  MonthFolder folder_;
  MonthRecordCounter counter_;
  int timeoutMs_;
  int streamSpanMs_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex clientsMutex_;
  std::list<std::unique_ptr<Client>> clients_;
};

// One client of the accounting server: reads request frames and answers them until
// the client closes, sends a bad frame, or a frame does not arrive whole within the
// request time-out. A bad frame closes this connection only. A send that makes no
// progress for SendTimeoutMs ends the connection as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "MESSAGE_BLOCK.h"
#include "MonthFolder.h"
#include "MonthRecordCounter.h"
#include "ServerOptions.h"

class ServerConnection {
 public:
  static constexpr int SendTimeoutMs = 30000;

  ServerConnection(int fd, std::string peerAddress, const ServerOptions& options, const MonthFolder& folder,
                   MonthRecordCounter& counter, int requestTimeoutMs);
  // Serves the connection; never throws. The caller closes the socket afterwards.
  void Run();

 private:
  bool ReadExact(void* data, size_t size, int64_t deadlineMs);  // false on close, time-out or error
  bool WriteExact(const void* data, size_t size);
  bool SendReply(uint32_t command, const MESSAGE_BLOCK& block);
  bool SendFile(int fileFd, uint64_t size);

  bool Handle(uint32_t command, const MESSAGE_BLOCK& request);
  void FillDenial(MESSAGE_BLOCK* reply) const;
  bool IsDenied() const;

  int fd_;
  std::string peer_;
  const ServerOptions& options_;
  const MonthFolder& folder_;
  MonthRecordCounter& counter_;
  int requestTimeoutMs_;
};

// One client of the accounting server: reads request frames and answers them until
// the client closes, sends a bad frame, or a frame does not arrive whole within the
// request time-out. A bad frame closes this connection only. A reply frame that makes
// no progress for SendTimeoutMs ends the connection as well, and so does a file stream
// that the client takes fewer than StreamMinBytes of in any span of the stream rule
// (StreamSpanMs): the rule the client keeps for the same stream. Between requests the
// connection is idle (ConnectionActivity); the accept loop may close it then.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConnectionActivity.h"
#include "MESSAGE_BLOCK.h"
#include "MonthFolder.h"
#include "MonthRecordCounter.h"
#include "ServerOptions.h"

class ServerConnection {
 public:
  static constexpr int SendTimeoutMs = 30000;
  static constexpr int StreamSpanMs = 30000;
  static constexpr size_t StreamMinBytes = 65536;

  ServerConnection(int fd, std::string peerAddress, const ServerOptions& options, const MonthFolder& folder,
                   MonthRecordCounter& counter, int requestTimeoutMs, ConnectionActivity& activity,
                   int streamSpanMs = StreamSpanMs);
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
  ConnectionActivity& activity_;
  int streamSpanMs_;
};

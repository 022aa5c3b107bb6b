/*
 * Serves one client connection. Run reads a fixed-size header and message block under a single
 * deadline per request, Handle answers the access, size and file commands, and SendFile streams
 * the database after its reply. Socket reads and writes use non-blocking calls and wait with poll.
 * The shared ConnectionActivity turns busy at a request's first byte and idle again after its
 * reply and file, so the accept loop can close the connection only between requests. Any failed
 * read, bad frame or failed send makes Run return.
 */
#include "ServerConnection.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exception.h"
#include "FetchkitFrame.h"
#include "StreamPace.h"

namespace {

int64_t NowMs() { return ConnectionActivity::NowMs(); }

// A negative time-out becomes a zero-wait poll. Hang-up and error also count as ready, so the recv
// or send that follows reports the failure.
bool WaitFd(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }
}

// Zero-fills the field and copies at most width - 1 bytes, so the field always ends with a NUL;
// e.g. width 8 and a 10-character text keep 7 characters.
void CopyText(char* field, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width - 1);
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), n);
}

}  // namespace

ServerConnection::ServerConnection(int fd, std::string peerAddress, const ServerOptions& options,
                                   const MonthFolder& folder, MonthRecordCounter& counter, int requestTimeoutMs,
                                   ConnectionActivity& activity, int streamSpanMs)
    : fd_(fd), peer_(std::move(peerAddress)), options_(options), folder_(folder), counter_(counter),
      requestTimeoutMs_(requestTimeoutMs), activity_(activity), streamSpanMs_(streamSpanMs) {}

// The deadline is absolute, so successive calls share one budget. It returns false on end of
// stream, on errors other than EINTR or EAGAIN, or when the time runs out.
bool ServerConnection::ReadExact(void* data, size_t size, int64_t deadlineMs) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = recv(fd_, p + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Waits only for the remaining time, e.g. 600 ms when 9400 of a 10000 ms budget are spent.
    int64_t left = deadlineMs - NowMs();
    if (left <= 0 || !WaitFd(fd_, POLLIN, static_cast<int>(left))) return false;
  }
  return true;
}

// MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE; each stall may last at most
// SendTimeoutMs.
bool ServerConnection::WriteExact(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd_, p + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd_, POLLOUT, SendTimeoutMs)) continue;
    return false;
  }
  return true;
}

bool ServerConnection::SendReply(uint32_t command, const MESSAGE_BLOCK& block) {
  uint8_t frame[FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK)];
  FetchkitFrame header;
  header.command = command | FetchkitFrame::ReplyFlag;
  header.length = FetchkitFrame::BlockSize;
  header.Encode(frame);
  std::memcpy(frame + FetchkitFrame::HeaderSize, &block, sizeof block);
  return WriteExact(frame, sizeof frame);
}

bool ServerConnection::SendFile(int fileFd, uint64_t size) {
  // The client must take StreamMinBytes in every span of the stream, as it demands of
  // the stream itself: a reader that holds the slot without taking the file loses it.
  StreamPace pace(streamSpanMs_, StreamMinBytes);
  off_t offset = 0;
  while (static_cast<uint64_t>(offset) < size) {
    // Time left before the pace requires more bytes; a client that is behind ends the stream.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pace.Due() - StreamPace::Clock::now());
    if (left.count() <= 0) return false;
    // Each sendfile call sends at most 1 GiB, and sendfile advances offset itself.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - static_cast<uint64_t>(offset), 1u << 30));
    ssize_t n = sendfile(fd_, fileFd, &offset, chunk);
    if (n > 0) {
      pace.Add(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;  // the file shrank: the client sees a short stream
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Waits up to the pace deadline plus 1 ms, capped to the int range, so the next pass sees
      // the deadline passed and stops.
      WaitFd(fd_, POLLOUT, static_cast<int>(std::min<int64_t>(left.count() + 1, 0x7FFFFFFF)));
      continue;
    }
    return false;
  }
  return true;
}

bool ServerConnection::IsDenied() const { return options_.denied.count(peer_) != 0; }

void ServerConnection::FillDenial(MESSAGE_BLOCK* reply) const {
  reply->Status = FETCHKIT_STATUS_ACCESS_DENIED;
  CopyText(reply->DenialReason, sizeof reply->DenialReason, options_.denied.at(peer_));
}

bool ServerConnection::Handle(uint32_t command, const MESSAGE_BLOCK& request) {
  MESSAGE_BLOCK reply{};
  // The request date is echoed in every reply, denials and errors included.
  reply.RequestDate = request.RequestDate;
  if (IsDenied()) {
    // A denied client gets nothing but the reason, whatever it asks.
    FillDenial(&reply);
    return SendReply(command, reply);
  }
  const int year = request.RequestDate.wYear;
  const int month = request.RequestDate.wMonth;

  // Both file commands look the month up first; a folder that can't be read is a server error.
  std::optional<MonthFile> file;
  // The access request skips the lookup, so it still succeeds when the folder can't be read.
  if (command == FETCHKIT_DB_FILES_SIZE || command == FETCHKIT_DB_FILE) {
    try {
      file = folder_.Find(year, month);
    } catch (const Exception&) {
      reply.Status = FETCHKIT_STATUS_SERVER_ERROR;
      return SendReply(command, reply);
    }
  }

  switch (command) {
    case FETCHKIT_ACCESS_REQUEST:
      reply.Status = FETCHKIT_STATUS_OK;
      return SendReply(command, reply);

    case FETCHKIT_DB_FILES_SIZE: {
      if (!file) {
        reply.Status = FETCHKIT_STATUS_OK;  // empty name, sizes 0
        return SendReply(command, reply);
      }
      CopyText(reply.DBFileName, sizeof reply.DBFileName, file->name);
      // The size fields are 32-bit: a larger file is reported as a server error, with its name
      // already filled in.
      if (file->size > UINT32_MAX) {
        reply.Status = FETCHKIT_STATUS_SERVER_ERROR;
        return SendReply(command, reply);
      }
      reply.DBFileSize = static_cast<uint32_t>(file->size);
      reply.DBFileSize2 = reply.DBFileSize;
      try {
        int64_t count = counter_.Count(file->path);
        // Counts above INT32_MAX are clamped, e.g. 3000000000 becomes 2147483647.
        reply.RecordCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
        reply.Status = FETCHKIT_STATUS_OK;
      } catch (const Exception&) {
        reply.RecordCount = -1;
        reply.Status = FETCHKIT_STATUS_SERVER_ERROR;
      }
      return SendReply(command, reply);
    }

    case FETCHKIT_DB_FILE: {
      if (!file) {
        reply.Status = FETCHKIT_STATUS_NO_FILE;
        return SendReply(command, reply);
      }
      // The file is opened with O_NOFOLLOW and checked with fstat on the open descriptor, and the
      // size sent comes from that fstat, so the header matches the file actually streamed even if
      // it changed since the listing.
      int fileFd = open(file->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      if (fileFd < 0 || fstat(fileFd, &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        if (fileFd >= 0) close(fileFd);
        reply.Status = FETCHKIT_STATUS_SERVER_ERROR;
        return SendReply(command, reply);
      }
      CopyText(reply.DBFileName, sizeof reply.DBFileName, file->name);
      reply.DBFileSize = static_cast<uint32_t>(st.st_size);
      reply.DBFileSize2 = reply.DBFileSize;
      reply.Status = FETCHKIT_STATUS_OK;
      // The file is streamed only after the header was sent; its descriptor is closed either way.
      bool ok = SendReply(command, reply) && SendFile(fileFd, static_cast<uint64_t>(st.st_size));
      close(fileFd);
      return ok;
    }
    default:
      // Run passes only the three known commands; false here would end the connection.
      return false;
  }
}

void ServerConnection::Run() {
  for (;;) {
    // The whole frame must arrive within the request time-out, however it trickles in;
    // an idle client is closed as well.
    const int64_t deadline = NowMs() + requestTimeoutMs_;
    uint8_t head[FetchkitFrame::HeaderSize];
    // The first byte begins a request; until then the accept loop may close the
    // connection for a waiting client.
    if (!ReadExact(head, 1, deadline) || !activity_.Begin()) return;
    if (!ReadExact(head + 1, sizeof head - 1, deadline)) return;
    FetchkitFrame frame = FetchkitFrame::Decode(head);
    // A wrong magic or length closes the connection without any reply.
    if (frame.magic != FetchkitFrame::Magic || frame.length != FetchkitFrame::BlockSize) return;
    if (frame.command != FETCHKIT_ACCESS_REQUEST && frame.command != FETCHKIT_DB_FILES_SIZE &&
        frame.command != FETCHKIT_DB_FILE)
      return;
    MESSAGE_BLOCK request;
    if (!ReadExact(&request, sizeof request, deadline)) return;
    if (!Handle(frame.command, request)) return;
    // The connection turns idle only after the reply and any file have been sent, so a stream in
    // progress is never chosen for closing.
    activity_.End(NowMs());
  }
}

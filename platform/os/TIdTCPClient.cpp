/*
 * Implements the blocking client on non-blocking sockets: each read, write or connect first tries
 * the call and polls only when it would block, so every wait ends by a deadline or when Cancel's
 * shutdown wakes the poll. Connect resolves the host on a detached thread, then walks the address
 * list with ConnectOne. ConnectOne publishes the socket under way in connecting_, and the
 * connected socket goes to fd_, both under mutex_, so Cancel can reach either. ReadSome underlies
 * ReadBuffer. ReadToFile moves long streams through a pipe by splice, or through a buffer, taking
 * each wait's deadline from StreamPace.
 */
#include "TIdTCPClient.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Exception.h"
#include "StreamPace.h"

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = TIdTCPClient::Deadline;

std::string ErrnoText(int err) { return std::strerror(err); }

// Turns a deadline into a poll timeout. Under a millisecond left truncates to 0, yet the deadline
// is still ahead, so 1 is returned and poll keeps waiting; 0 means the deadline has passed.
// Example: 0.4 ms left gives a count of 0, the deadline is later than now, so the result is 1. The
// result is capped at INT_MAX because poll takes an int.
int MillisecondsLeft(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return deadline > Clock::now() ? 1 : 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

Deadline After(int milliseconds) { return Clock::now() + std::chrono::milliseconds(milliseconds); }

// The system resolver, bounded by the connect deadline: the look-up runs on a thread of
// its own, which is left to finish alone when the deadline passes first or the client
// is cancelled.
addrinfo* Resolve(const std::string& host, int port, Deadline deadline, const std::string& where,
                  const std::atomic<bool>& cancelled) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* list = nullptr;
  };
  // Shared so the Lookup outlives this function when the wait is abandoned; the thread also takes
  // host by value.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    // Checked under the mutex. Either the waiter already gave up and the thread frees the list
    // itself, or ownership passes to the caller, which frees it in Connect.
    if (lookup->abandoned) {
      if (rc == 0) freeaddrinfo(list);
      return;
    }
    lookup->rc = rc;
    lookup->list = list;
    lookup->finished = true;
    lookup->done.notify_one();
  }).detach();

  std::unique_lock<std::mutex> lock(lookup->mutex);
  // Waits in steps of at most 50 ms because Cancel only sets the flag and never notifies; a cancel
  // is noticed within 50 ms.
  while (!lookup->finished && !cancelled && Clock::now() < deadline)
    lookup->done.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
  if (!lookup->finished) {
    // Set while the lock is held, so the thread, which stores its result under the same lock, is
    // sure to see it.
    lookup->abandoned = true;
    if (cancelled) throw Exception("Connect to " + where + " failed: the connection was cancelled.");
    throw Exception("Connect to " + where + " failed: the name was not resolved in time.");
  }
  if (lookup->rc != 0) throw Exception("Connect to " + where + " failed: " + gai_strerror(lookup->rc) + ".");
  return lookup->list;
}

}  // namespace

TIdTCPClient::~TIdTCPClient() { Disconnect(); }

// Non-blocking connect to one address within the time left; the socket or -1 with err
// set. The socket under way is known to Cancel, which shuts it down.
int TIdTCPClient::ConnectOne(const void* address, Deadline deadline, int* err) {
  const auto* ai = static_cast<const addrinfo*>(address);
  // SOCK_NONBLOCK lets connect return EINPROGRESS so poll can bound it. The socket stays
  // non-blocking afterwards, which is why ReadSome and WriteBuffer handle EAGAIN.
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  {
    // Published before the check at 327: a Cancel before this point is caught by that check, and
    // one after it shuts this socket down.
    std::lock_guard<std::mutex> lock(mutex_);
    connecting_ = fd;
  }
  auto fail = [&](int e) {
    *err = e;
    std::lock_guard<std::mutex> lock(mutex_);
    connecting_ = -1;
    close(fd);
    return -1;
  };
  if (cancelled_) return fail(ECANCELED);
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(errno);
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
      r = poll(&p, 1, MillisecondsLeft(deadline));
    } while (r < 0 && errno == EINTR);
    // A poll time-out becomes ETIMEDOUT, which Connect reports as "no answer within"
    // ConnectTimeout.
    if (r <= 0) return fail(r == 0 ? ETIMEDOUT : errno);
    int soErr = 0;
    socklen_t len = sizeof soErr;
    // Once the socket is writable, the outcome of the connect is in SO_ERROR; a refusal such as
    // ECONNREFUSED fails here and Connect moves to the next address.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) return fail(soErr);
  }
  // A cancel during the poll may still leave the connect reported as done, so the flag is checked
  // again.
  if (cancelled_) return fail(ECANCELED);
  int one = 1;
  // Disables Nagle's algorithm so small writes go out without waiting to be coalesced.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::lock_guard<std::mutex> lock(mutex_);
  connecting_ = -1;
  return fd;
}

void TIdTCPClient::Connect() {
  Disconnect();
  std::string where = Host + ":" + std::to_string(Port);
  if (cancelled_) throw Exception("Connect to " + where + " failed: the connection was cancelled.");
  if (Host.empty()) throw Exception("Connect failed: no host name given.");
  if (Port < 1 || Port > 65535) throw Exception("Connect to " + where + " failed: port out of range.");

  const Deadline deadline = After(ConnectTimeout);
  addrinfo* list = Resolve(Host, Port, deadline, where, cancelled_);

  int fd = -1;
  int err = ETIMEDOUT;
  // Stops at the first connected socket, at a cancel, or (362) when the time is spent. err keeps
  // the last address's error; it stays ETIMEDOUT when the list is empty or no try was made.
  for (addrinfo* ai = list; ai && fd < 0 && err != ECANCELED; ai = ai->ai_next) {
    if (MillisecondsLeft(deadline) == 0) break;
    fd = ConnectOne(ai, deadline, &err);
  }
  freeaddrinfo(list);
  if (fd < 0) {
    throw Exception("Connect to " + where + " failed: " +
                    (err == ETIMEDOUT   ? "no answer within " + std::to_string(ConnectTimeout) + " ms"
                     : err == ECANCELED ? std::string("the connection was cancelled")
                                        : ErrnoText(err)) + ".");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under mutex_ so a concurrent Cancel sees either -1 or the new socket.
  fd_ = fd;
  peerClosed_ = false;
  peer_ = where;
  // A cancel between the connect and here still ends this connection's exchange.
  if (cancelled_) shutdown(fd_, SHUT_RDWR);
}

void TIdTCPClient::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  peerClosed_ = false;
}

void TIdTCPClient::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  // Shutdown rather than close: the descriptor number stays valid for a thread in poll, which
  // wakes with an error or end of stream.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (connecting_ >= 0) shutdown(connecting_, SHUT_RDWR);
}

bool TIdTCPClient::Connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0 && !peerClosed_;
}

// Reads errno, so it must come straight after the failing call.
void TIdTCPClient::FailClosed(const std::string& what) {
  if (cancelled_) throw Exception(what + " " + peer_ + " failed: the connection was cancelled.");
  throw Exception(what + " " + peer_ + " failed: " + ErrnoText(errno) + ".");
}

void TIdTCPClient::WaitFor(short events, Deadline deadline, const std::string& what, const std::string& late) {
  pollfd p{fd_, events, 0};
  int r;
  do {
    r = poll(&p, 1, MillisecondsLeft(deadline));
  } while (r < 0 && errno == EINTR);
  if (r < 0) FailClosed(what);
  if (r == 0) throw Exception(what + " " + peer_ + " failed: " + late + ".");
}

void TIdTCPClient::ThrowIfCancelled(const char* what) const {
  // Data that keeps coming after the shutdown is still delivered: the flag ends the read.
  if (cancelled_) throw Exception(std::string(what) + " " + peer_ + " failed: the connection was cancelled.");
}

size_t TIdTCPClient::ReadSome(void* data, size_t size, Deadline deadline, const std::string& late) {
  if (fd_ < 0) throw Exception("Read failed: not connected.");
  if (size == 0) return 0;
  for (;;) {
    ThrowIfCancelled("Read from");
    // The deadline is fixed for a whole ReadBuffer, so time spent on earlier parts counts against
    // later waits.
    ssize_t n = recv(fd_, data, size, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) {
      // End of stream: Connected turns false from now on.
      peerClosed_ = true;
      if (cancelled_) throw Exception("Read from " + peer_ + " failed: the connection was cancelled.");
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) FailClosed("Read from");
    WaitFor(POLLIN, deadline, "Read from", late);
  }
}

void TIdTCPClient::ReadBuffer(void* data, size_t size) {
  ReadBuffer(data, size, After(ReadTimeout),
             "the " + std::to_string(size) + " bytes did not arrive within " + std::to_string(ReadTimeout) + " ms");
}

void TIdTCPClient::ReadBuffer(void* data, size_t size, Deadline deadline, const std::string& late) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    size_t n = ReadSome(p + done, size - done, deadline, late);
    // A close partway through is an error naming the progress, e.g. "after 10 of 32 bytes".
    if (n == 0)
      throw Exception("Read from " + peer_ + " failed: the connection was closed after " +
                      std::to_string(done) + " of " + std::to_string(size) + " bytes.");
    done += n;
  }
}

void TIdTCPClient::WriteBuffer(const void* data, size_t size) {
  if (fd_ < 0) throw Exception("Write failed: not connected.");
  // One deadline, measured from the call, covers the whole buffer however slowly the peer takes
  // it.
  const Deadline deadline = After(ReadTimeout);
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE.
    ssize_t n = send(fd_, p + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(POLLOUT, deadline, "Write to",
              "the peer took no data for " + std::to_string(ReadTimeout) + " ms");
      continue;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) peerClosed_ = true;
    if (cancelled_) throw Exception("Write to " + peer_ + " failed: the connection was cancelled.");
    // A send that moves nothing without an error is reported as EPIPE.
    throw Exception("Write to " + peer_ + " failed: " + ErrnoText(n < 0 ? errno : EPIPE) + ".");
  }
}

namespace {

void WriteAll(int fd, const char* data, size_t size) {
  for (size_t off = 0; off < size;) {
    ssize_t w = write(fd, data + off, size - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw Exception(std::string("writing the file failed: ") + ErrnoText(w < 0 ? errno : EIO) + ".");
    off += static_cast<size_t>(w);
  }
}

// A pipe for splice, closed with the scope; -1 ends when the system gives none.
struct SplicePipe {
  int fds[2] = {-1, -1};
  SplicePipe() {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds[0] = fds[1] = -1;
      return;
    }
    // Its result is not checked; Capacity reads back whatever size the pipe really got.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer trips where allowed; the default serves too
  }
  ~SplicePipe() {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  bool Open() const { return fds[0] >= 0; }
  size_t Capacity() const {
    int size = fcntl(fds[1], F_GETPIPE_SZ);
    return size > 0 ? static_cast<size_t>(size) : 65536;
  }
};

// Moves count bytes that sit in the pipe into the file: splice, or read and write when
// the file takes no splice. False when splice was refused, so the caller stops using it.
bool DrainPipe(int pipeRead, int fileFd, size_t count, std::vector<char>& buffer) {
  bool spliceWorks = true;
  while (count > 0) {
    if (spliceWorks) {
      ssize_t n = splice(pipeRead, nullptr, fileFd, nullptr, count, SPLICE_F_MOVE);
      if (n > 0) {
        count -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        spliceWorks = false;
        continue;
      }
      throw Exception(std::string("writing the file failed: ") + ErrnoText(n < 0 ? errno : EIO) + ".");
    }
    // Fallback for this call only: the bytes already in the pipe are read out and written in
    // pieces of the buffer's size.
    ssize_t r = read(pipeRead, buffer.data(), std::min(buffer.size(), count));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw Exception(std::string("writing the file failed: ") + ErrnoText(r < 0 ? errno : EIO) + ".");
    WriteAll(fileFd, buffer.data(), static_cast<size_t>(r));
    count -= static_cast<size_t>(r);
  }
  return spliceWorks;
}

}  // namespace

void TIdTCPClient::ReadToFile(int fileFd, uint64_t size, uint64_t& done) {
  if (fd_ < 0) throw Exception("Read failed: not connected.");
  StreamPace pace(StreamWindow, StreamMinBytes);
  const std::string slow = "fewer than " + std::to_string(StreamMinBytes) + " bytes arrived in " +
                           std::to_string(StreamWindow) + " ms";
  std::vector<char> buffer(1 << 20);
  SplicePipe pipe;
  bool useSplice = pipe.Open();
  // No splice puts more into the pipe than it holds, and each splice is drained fully before the
  // next, so the pipe never fills.
  const size_t chunk = useSplice ? pipe.Capacity() : buffer.size();
  while (done < size) {
    ThrowIfCancelled("Read from");
    // Due is the moment the speed rule fails and serves as this read's deadline. Example: window
    // 30000 ms, 65536 bytes; 10000 bytes arriving 5 s in leave the start arrival first, so the
    // remaining 55536 bytes must arrive within 30 s of the start.
    const Deadline due = pace.Due();
    if (Clock::now() >= due) throw Exception("Read from " + peer_ + " failed: " + slow + ".");
    const size_t want = static_cast<size_t>(std::min<uint64_t>(useSplice ? chunk : buffer.size(), size - done));
    size_t got = 0;
    if (useSplice) {
      ssize_t n = splice(fd_, nullptr, pipe.fds[1], nullptr, want, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The pipe is always empty here, so only the socket can be waiting.
        WaitFor(POLLIN, due, "Read from", slow);
        continue;
      }
      if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        useSplice = false;  // this socket takes no splice: the buffer from now on
        continue;
      }
      if (n < 0) FailClosed("Read from");
      if (n == 0) {
        peerClosed_ = true;
        if (cancelled_) throw Exception("Read from " + peer_ + " failed: the connection was cancelled.");
        return;
      }
      got = static_cast<size_t>(n);
      // If the file refused splice, the socket stops splicing too; the bytes of this chunk are
      // already written and are counted below.
      if (!DrainPipe(pipe.fds[0], fileFd, got, buffer)) useSplice = false;
    } else {
      got = ReadSome(buffer.data(), want, due, slow);
      if (got == 0) return;  // the peer closed: the caller sees done < size
      WriteAll(fileFd, buffer.data(), got);
    }
    done += got;
    // The pace counts only bytes already in the file, so it measures the whole path, file writes
    // included.
    pace.Add(got);
  }
}

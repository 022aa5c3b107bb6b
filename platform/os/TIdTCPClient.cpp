#include "TIdTCPClient.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Exception.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int err) { return std::strerror(err); }

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Non-blocking connect to one address within the time left; the socket or -1 with err set.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline, int* err) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      *err = errno;
      close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
      r = poll(&p, 1, MillisecondsLeft(deadline));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
      *err = r == 0 ? ETIMEDOUT : errno;
      close(fd);
      return -1;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) {
      *err = soErr;
      close(fd);
      return -1;
    }
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The system resolver, bounded by the connect deadline: the look-up runs on a thread of
// its own, which is left to finish alone when the deadline passes first.
addrinfo* Resolve(const std::string& host, int port, Clock::time_point deadline, const std::string& where) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* list = nullptr;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    std::lock_guard<std::mutex> lock(lookup->mutex);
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
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    throw Exception("Connect to " + where + " failed: the name was not resolved in time.");
  }
  if (lookup->rc != 0) throw Exception("Connect to " + where + " failed: " + gai_strerror(lookup->rc) + ".");
  return lookup->list;
}

}  // namespace

TIdTCPClient::~TIdTCPClient() { Disconnect(); }

void TIdTCPClient::Connect() {
  Disconnect();
  std::string where = Host + ":" + std::to_string(Port);
  if (Host.empty()) throw Exception("Connect failed: no host name given.");
  if (Port < 1 || Port > 65535) throw Exception("Connect to " + where + " failed: port out of range.");

  auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeout);
  addrinfo* list = Resolve(Host, Port, deadline, where);

  int fd = -1;
  int err = ETIMEDOUT;
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
    if (MillisecondsLeft(deadline) == 0) break;
    fd = ConnectOne(ai, deadline, &err);
  }
  freeaddrinfo(list);
  if (fd < 0) {
    throw Exception("Connect to " + where + " failed: " +
                    (err == ETIMEDOUT ? "no answer within " + std::to_string(ConnectTimeout) + " ms"
                                      : ErrnoText(err)) + ".");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = fd;
  peerClosed_ = false;
  peer_ = where;
}

void TIdTCPClient::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  peerClosed_ = false;
}

bool TIdTCPClient::Connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0 && !peerClosed_;
}

void TIdTCPClient::WaitFor(short events, const char* what) {
  pollfd p{fd_, events, 0};
  int r;
  do {
    r = poll(&p, 1, ReadTimeout);
  } while (r < 0 && errno == EINTR);
  if (r < 0) throw Exception(std::string(what) + " " + peer_ + " failed: " + ErrnoText(errno) + ".");
  if (r == 0)
    throw Exception(std::string(what) + " " + peer_ + " failed: nothing for " +
                    std::to_string(ReadTimeout) + " ms.");
}

size_t TIdTCPClient::ReadSome(void* data, size_t size) {
  if (fd_ < 0) throw Exception("Read failed: not connected.");
  if (size == 0) return 0;
  for (;;) {
    ssize_t n = recv(fd_, data, size, 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) {
      peerClosed_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      throw Exception("Read from " + peer_ + " failed: " + ErrnoText(errno) + ".");
    WaitFor(POLLIN, "Read from");
  }
}

void TIdTCPClient::ReadBuffer(void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    size_t n = ReadSome(p + done, size - done);
    if (n == 0)
      throw Exception("Read from " + peer_ + " failed: the connection was closed after " +
                      std::to_string(done) + " of " + std::to_string(size) + " bytes.");
    done += n;
  }
}

void TIdTCPClient::WriteBuffer(const void* data, size_t size) {
  if (fd_ < 0) throw Exception("Write failed: not connected.");
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd_, p + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(POLLOUT, "Write to");
      continue;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) peerClosed_ = true;
    throw Exception("Write to " + peer_ + " failed: " + ErrnoText(n < 0 ? errno : EPIPE) + ".");
  }
}

#include "AccountingServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Exception.h"
#include "ServerConnection.h"

namespace {

std::string PeerAddress(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  }
  return ServerOptions::NormaliseAddress(text);
}

}  // namespace

AccountingServer::AccountingServer(ServerOptions options, int requestTimeoutMs, int streamSpanMs)
    : options_(std::move(options)),
      folder_(options_.dataFolder),
      timeoutMs_(requestTimeoutMs),
      streamSpanMs_(streamSpanMs) {}

AccountingServer::~AccountingServer() { Stop(); }

void AccountingServer::Start() {
  folder_.List();  // a data folder that can't be read fails the start, not every request
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string where = options_.listenHost + ":" + std::to_string(options_.listenPort);
  int rc = getaddrinfo(options_.listenHost.c_str(), std::to_string(options_.listenPort).c_str(), &hints, &list);
  if (rc != 0) throw Exception("Can't listen on " + where + ": " + gai_strerror(rc) + ".");
  int fd = socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    freeaddrinfo(list);
    throw Exception("Can't listen on " + where + ": " + std::strerror(errno) + ".");
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, list->ai_addr, list->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
    int err = errno;
    close(fd);
    freeaddrinfo(list);
    throw Exception("Can't listen on " + where + ": " + std::strerror(err) + ".");
  }
  freeaddrinfo(list);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(fd);
    throw Exception(std::string("Can't start the server: ") + std::strerror(errno) + ".");
  }
  listenFd_ = fd;
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void AccountingServer::Stop() {
  if (listenFd_ < 0) return;
  stopping_ = true;
  Wake();
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    for (auto& client : clients_) {
      if (!client->done) shutdown(client->fd, SHUT_RDWR);
    }
  }
  Reap(true);
  close(listenFd_);
  close(wakePipe_[0]);
  close(wakePipe_[1]);
  listenFd_ = -1;
  wakePipe_[0] = wakePipe_[1] = -1;
}

void AccountingServer::Reap(bool all) {
  std::list<std::unique_ptr<Client>> finished;
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& client : finished) {
    if (client->thread.joinable()) client->thread.join();
    close(client->fd);
  }
}

void AccountingServer::Wake() {
  char byte = 1;
  ssize_t ignored = write(wakePipe_[1], &byte, 1);  // a full pipe already wakes the loop
  (void)ignored;
}

void AccountingServer::SlotState(bool* ending, bool* idle) {
  *ending = *idle = false;
  std::lock_guard<std::mutex> lock(clientsMutex_);
  for (const auto& client : clients_) {
    if (client->done) continue;
    const int64_t state = client->activity.State();
    *ending = *ending || state == ConnectionActivity::Closing;
    *idle = *idle || state >= 0;
  }
}

bool AccountingServer::CloseLongestIdle() {
  std::lock_guard<std::mutex> lock(clientsMutex_);
  std::vector<std::pair<int64_t, Client*>> idle;
  for (const auto& client : clients_) {
    const int64_t since = client->activity.State();
    if (!client->done && since >= 0) idle.emplace_back(since, client.get());
  }
  std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [since, client] : idle) {
    // Bytes of a request that its thread has not read yet: the request is under way.
    int waiting = 0;
    if (ioctl(client->fd, FIONREAD, &waiting) == 0 && waiting > 0) continue;
    // A request that began meanwhile keeps its connection as well.
    if (client->activity.Close(since)) {
      shutdown(client->fd, SHUT_RDWR);
      return true;
    }
  }
  return false;
}

void AccountingServer::AcceptLoop() {
  bool noneClosable = false;  // the last look found every idle connection receiving a request
  while (!stopping_) {
    Reap(false);
    size_t open;
    {
      std::lock_guard<std::mutex> lock(clientsMutex_);
      open = clients_.size();
    }
    // A waiting client is accepted only into a free slot. With every slot taken the
    // listener is polled only to learn that a client waits, and only while some
    // connection is idle and none chosen before is still ending: the waiting client
    // then takes the slot of the connection idle longest. Otherwise it waits in the
    // backlog until a connection ends (which wakes this loop), and idleness is looked
    // at again every tenth of a second.
    const bool full = open >= static_cast<size_t>(MaxClients);
    bool ending = false, idle = false;
    if (full) SlotState(&ending, &idle);
    const bool listen = !full || (idle && !ending && !noneClosable);
    noneClosable = false;
    pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {listen ? listenFd_ : -1, POLLIN, 0}};
    int r = poll(fds, 2, full && !listen ? 100 : 1000);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (fds[0].revents & POLLIN)) {
      char drain[64];
      while (read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
    }
    if (stopping_) break;
    if (r > 0 && (fds[1].revents & POLLIN)) {
      if (!full)
        Accept();
      else
        noneClosable = !CloseLongestIdle();
    }
  }
}

void AccountingServer::Accept() {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  std::string peer = PeerAddress(addr);
  std::lock_guard<std::mutex> lock(clientsMutex_);
  int fromPeer = 0;
  for (const auto& client : clients_) {
    if (!client->done && client->peer == peer) ++fromPeer;
  }
  if (fromPeer >= MaxPerAddress) {
    close(fd);  // one machine must not take every slot
    return;
  }
  auto client = std::make_unique<Client>();
  client->fd = fd;
  client->peer = peer;
  Client* raw = client.get();
  raw->thread = std::thread([this, raw] {
    // A client that goes away during a file stream makes sendfile raise SIGPIPE on
    // this thread; blocked here, it only makes the call fail.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ServerConnection(raw->fd, raw->peer, options_, folder_, counter_, timeoutMs_, raw->activity, streamSpanMs_).Run();
    shutdown(raw->fd, SHUT_RDWR);
    raw->done = true;
    Wake();  // the slot is free: the accept loop reaps it and takes the next waiting client
  });
  clients_.push_back(std::move(client));
}

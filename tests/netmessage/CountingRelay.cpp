/*
 * Listens on a loopback port from testenv::ListenOnLoopback and accepts clients on its own thread.
 * Each accepted client is counted and gets a carrier thread, which opens its own connection to the
 * peer port and copies bytes both ways. The destructor raises stop_, and every loop sees it within
 * its 50 ms poll.
 */
#include "CountingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestEnv.h"

CountingRelay::CountingRelay(uint16_t peerPort) : peerPort_(peerPort) {
  int port = 0;
  fd_ = testenv::ListenOnLoopback(8, &port);
  port_ = static_cast<uint16_t>(port);
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined before the carriers, so no thread can be added to carriers_ while they
// are being joined.
CountingRelay::~CountingRelay() {
  stop_ = true;
  acceptor_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& t : carriers_) t.join();
  close(fd_);
}

void CountingRelay::Accept() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    carriers_.emplace_back([this, client] { Carry(client); });
  }
}

void CountingRelay::Carry(int client) {
  int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(peerPort_);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (peer >= 0 && connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    pollfd p[2] = {{client, POLLIN, 0}, {peer, POLLIN, 0}};
    bool open = true;
    while (open && !stop_) {
      if (poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
        // A closed or failed side, or a short send, ends both directions: the loop stops and both
        // sockets are closed.
        if (n <= 0 || send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) open = false;
      }
    }
  }
  if (peer >= 0) close(peer);
  close(client);
}

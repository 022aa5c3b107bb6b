/*
 * Listens on loopback with backlog 2. ServeOne first joins any earlier session thread, then starts
 * one that waits up to 20 s each for a connection and for request bytes. whileHeld runs only if
 * bytes arrived, and the connection closes unanswered. The destructor joins before closing the
 * socket.
 */
#include "HeldSessionPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestEnv.h"

HeldSessionPeer::HeldSessionPeer() {
  int port = 0;
  fd_ = testenv::ListenOnLoopback(2, &port);
  port_ = static_cast<uint16_t>(port);
}

HeldSessionPeer::~HeldSessionPeer() {
  Join();
  close(fd_);
}

void HeldSessionPeer::ServeOne(std::function<void()> whileHeld) {
  Join();
  thread_ = std::thread([this, whileHeld = std::move(whileHeld)] {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return;
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    char request[256];
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, 20000) > 0 && recv(c, request, sizeof request, 0) > 0) whileHeld();
    close(c);
  });
}

void HeldSessionPeer::Join() {
  if (thread_.joinable()) thread_.join();
}

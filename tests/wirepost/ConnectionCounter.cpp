/*
 * Listens on a loopback port, and a background thread accepts, counts and closes each connection.
 * The 50 ms poll lets the destructor's stop flag end the thread before the socket closes.
 */
#include "ConnectionCounter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include "TestEnv.h"

ConnectionCounter::ConnectionCounter() {
  int port = 0;
  fd_ = testenv::ListenOnLoopback(8, &port);
  port_ = static_cast<uint16_t>(port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c >= 0) {
        ++count_;
        close(c);
      }
    }
  });
}

ConnectionCounter::~ConnectionCounter() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

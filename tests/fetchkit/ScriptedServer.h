// Test helper: a one-connection server on 127.0.0.1 that reads one request frame and
// answers with bytes the test gives (or holds the line silent), to check how the
// client copes with a server that misbehaves. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "FetchkitFrame.h"
#include "MESSAGE_BLOCK.h"
#include "TestEnv.h"

class ScriptedServer {
 public:
  // reply: the bytes sent after the request was read; silent: send nothing and keep the
  // connection open until the client closes it (at most 20 s).
  explicit ScriptedServer(std::string reply, bool silent = false) : reply_(std::move(reply)), silent_(silent) {
    listen_ = testenv::ListenOnLoopback(1, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    if (thread_.joinable()) thread_.join();
    close(listen_);
  }

  int Port() const { return port_; }
  // The request bytes as received (header and record), after the client is done.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

  // A reply frame: header with the given command and length, then the block bytes
  // (whatever length says, body holds what is really sent).
  static std::string Frame(uint32_t command, uint32_t length, const std::string& body) {
    uint8_t head[FetchkitFrame::HeaderSize];
    FetchkitFrame f;
    f.command = command;
    f.length = length;
    f.Encode(head);
    return std::string(reinterpret_cast<char*>(head), sizeof head) + body;
  }
  static std::string Block(const MESSAGE_BLOCK& block) {
    return std::string(reinterpret_cast<const char*>(&block), sizeof block);
  }
  static std::string Reply(uint32_t command, const MESSAGE_BLOCK& block) {
    return Frame(command | FetchkitFrame::ReplyFlag, FetchkitFrame::BlockSize, Block(block));
  }

 private:
  bool Wait(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  void Serve() {
    if (!Wait(listen_, 20000)) return;
    int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    const size_t want = FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK);
    char buf[4096];
    while (request_.size() < want && Wait(fd, 20000)) {
      ssize_t n = recv(fd, buf, std::min(sizeof buf, want - request_.size()), 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    if (!silent_) {
      size_t done = 0;
      while (done < reply_.size()) {
        ssize_t n = send(fd, reply_.data() + done, reply_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
    }
    // Wait for the client to close its side, bounded.
    while (Wait(fd, 20000)) {
      if (recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    close(fd);
  }

  std::string reply_;
  bool silent_;
  int listen_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

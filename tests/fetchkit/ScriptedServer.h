// Test helper: a server on 127.0.0.1 that serves connections one after the other, each
// by a turn of its script: it reads one request frame and answers with bytes the test
// gives, at once, trickled, or not at all, to check how the client copes with a server
// that misbehaves. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FetchkitFrame.h"
#include "MESSAGE_BLOCK.h"
#include "TestEnv.h"

class ScriptedServer {
 public:
  // One connection's part. reply: the bytes sent after the request was read; silent:
  // send nothing and keep the connection open until the client closes it. The first
  // fastBytes of the reply go at once, the rest in pieces of trickleBytes, one every
  // trickleMs, for as long as the client listens (at most 120 s; a deaf turn goes on
  // until the client closes the connection).
  struct Turn {
    std::string reply;
    bool silent = false;
    size_t fastBytes = std::string::npos;
    size_t trickleBytes = 1;
    int trickleMs = 0;
    bool deaf = false;  // keeps sending after the client shut its side down
  };

  explicit ScriptedServer(std::string reply, bool silent = false)
      : ScriptedServer(std::vector<Turn>{Turn{std::move(reply), silent}}) {}
  explicit ScriptedServer(std::vector<Turn> turns) : turns_(std::move(turns)) {
    listen_ = testenv::ListenOnLoopback(4, &port_);
    thread_ = std::thread([this] {
      for (const Turn& turn : turns_)
        if (!Serve(turn)) break;
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listen_);
  }

  int Port() const { return port_; }
  // The first request's bytes as received (header and record), after the client is done.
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
  static bool Wait(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  // Whether the client has closed its side (or sent more), without waiting.
  static bool ClientGone(int fd) {
    if (!Wait(fd, 0)) return false;
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }
  bool SendAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool Serve(const Turn& turn) {
    // A turn that nobody comes for ends with the server.
    bool knocked = false;
    for (int waited = 0; !knocked && !stop_ && waited < 20000; waited += 100) knocked = Wait(listen_, 100);
    if (!knocked) return false;
    int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return false;
    const size_t want = FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK);
    std::string request;
    char buf[4096];
    while (request.size() < want && Wait(fd, 20000)) {
      ssize_t n = recv(fd, buf, std::min(sizeof buf, want - request.size()), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    if (request_.empty()) request_ = request;
    if (!turn.silent) {
      const size_t fast = std::min(turn.fastBytes, turn.reply.size());
      bool ok = SendAll(fd, turn.reply.data(), fast);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      for (size_t off = fast; ok && off < turn.reply.size() && !stop_;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(turn.trickleMs));
        if ((!turn.deaf && ClientGone(fd)) || std::chrono::steady_clock::now() > until) break;
        const size_t n = std::min(turn.trickleBytes, turn.reply.size() - off);
        ok = SendAll(fd, turn.reply.data() + off, n);
        off += n;
      }
      shutdown(fd, SHUT_WR);
    }
    // Wait for the client to close its side, bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (!Wait(fd, 100)) continue;
      if (recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    close(fd);
    return true;
  }

  std::vector<Turn> turns_;
  int listen_ = -1;
  int port_ = 0;
  std::string request_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

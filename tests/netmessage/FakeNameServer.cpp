/*
 * Runs a UDP name server on a kernel-chosen loopback port, served by one thread. Register fills a
 * map under mutex_ that the serving thread reads. Every well-formed query is counted, and its
 * flags are kept, before the silence rule is applied, so unanswered queries count too. An answer
 * echoes the request id; for a known name it carries one NB record with the registered address.
 */
#include "FakeNameServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

FakeNameServer::FakeNameServer(int silentFor) : silentFor_(silentFor) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot bind a UDP port on 127.0.0.1");
  // Binding to port 0 lets the kernel choose the port; getsockname reads the chosen port back.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FakeNameServer::~FakeNameServer() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

void FakeNameServer::Register(const std::string& name, uint8_t suffix, in_addr address) {
  std::lock_guard<std::mutex> lock(mutex_);
  names_[name + static_cast<char>(suffix)] = address;
}

void FakeNameServer::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t in[1500];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // A query: header, one question of a 32-letter encoded name, type NB, class IN.
    if (n < 12 + 34 + 4 || in[12] != 32) continue;
    // Counting happens before the silence check. With silentFor_ 2, requests 1 and 2 go unanswered
    // and the third is answered; -1 answers none and 0 answers all.
    int count = ++requests_;
    lastFlags_ = static_cast<uint16_t>((in[2] << 8) | in[3]);
    if (silentFor_ < 0 || count <= silentFor_) continue;

    std::string name;
    // Each pair of letters carries one byte as two nibbles offset from 'A', so the byte 'C' (0x43)
    // arrives as 'E','D'. The 16th byte is the suffix and the first 15 are padded with blanks.
    for (int i = 0; i < 16; ++i) name += static_cast<char>(((in[13 + 2 * i] - 'A') << 4) | (in[14 + 2 * i] - 'A'));
    const uint8_t suffix = static_cast<uint8_t>(name[15]);
    std::string trimmed = name.substr(0, 15);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();

    in_addr address{};
    bool known;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The lookup compares bytes exactly, so a registered name matches only in the case it was
      // registered with.
      auto found = names_.find(trimmed + static_cast<char>(suffix));
      known = found != names_.end();
      if (known) address = found->second;
    }
    std::vector<uint8_t> out(in, in + 2);                // the request's id
    PutU16(out, known ? 0x8500 : 0x8503);                 // response, authoritative; 3: no such name
    PutU16(out, 0);
    PutU16(out, known ? 1 : 0);
    PutU16(out, 0);
    PutU16(out, 0);
    if (known) {
      out.insert(out.end(), in + 12, in + 12 + 34);      // the name again
      PutU16(out, 0x0020);
      PutU16(out, 0x0001);
      out.insert(out.end(), {0, 0, 0x0E, 0x10});         // TTL
      // The six data bytes are two NB flag bytes and the four address bytes, copied in network
      // order as stored.
      PutU16(out, 6);
      PutU16(out, 0);                                    // NB flags: unique, B node
      const auto* a = reinterpret_cast<const uint8_t*>(&address.s_addr);
      out.insert(out.end(), a, a + 4);
    }
    sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

/*
 * Acts as a messenger peer that serves one connection at a time on its own thread. It reads the
 * NetBIOS session request and either refuses it with the configured code or accepts it. After
 * accepting, it reads the first SMB request and answers with an error reply built from that
 * request's own header, then closes the connection. The destructor sets stop_ and joins, and the
 * accept loop notices within its 50 ms poll.
 */
#include "FakeMessengerPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>
#include "TestEnv.h"

namespace {

// Reads one session packet within a second; false on time-out or end.
bool ReadPacket(int fd, std::vector<uint8_t>* packet) {
  std::vector<uint8_t> data;
  size_t want = 4;
  while (data.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return false;
    uint8_t buf[4096];
    ssize_t n = recv(fd, buf, std::min(sizeof buf, want - data.size()), 0);
    if (n <= 0) return false;
    data.insert(data.end(), buf, buf + n);
    // Once the 4-byte header is in, the rest of the length comes from the low bit of byte 1 and
    // from bytes 2–3, a 17-bit count: a header 00 00 00 23 asks for 35 more bytes.
    if (data.size() == 4 && want == 4) want = 4 + ((data[1] & 1) << 16 | data[2] << 8 | data[3]);
  }
  *packet = data;
  return true;
}

}  // namespace

FakeMessengerPeer::FakeMessengerPeer(Answer answer) : answer_(answer) {
  int port = 0;
  fd_ = testenv::ListenOnLoopback(4, &port);
  port_ = static_cast<uint16_t>(port);
  thread_ = std::thread([this] { Serve(); });
}

FakeMessengerPeer::~FakeMessengerPeer() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

void FakeMessengerPeer::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) continue;
    std::vector<uint8_t> request;
    // A short read or anything other than a session request ends the connection with no answer.
    if (ReadPacket(c, &request) && request[0] == 0x81) {
      if (answer_.negativeSession >= 0) {
        const uint8_t no[] = {0x83, 0, 0, 1, static_cast<uint8_t>(answer_.negativeSession)};
        send(c, no, sizeof no, MSG_NOSIGNAL);
      } else {
        const uint8_t yes[] = {0x82, 0, 0, 0};
        send(c, yes, sizeof yes, MSG_NOSIGNAL);
        if (ReadPacket(c, &request) && request.size() >= 4 + 32) {
          // The request's header turned into an error reply without words or bytes.
          std::vector<uint8_t> reply(request.begin() + 4, request.begin() + 4 + 32);
          // A DOS error puts the class in byte 0 and the code in bytes 2–3: class 1 with code 71
          // gives 0x00470001, which goes out as 01 00 47 00.
          uint32_t status = answer_.ntStatus
                                ? answer_.status
                                : (answer_.dosClass | static_cast<uint32_t>(answer_.dosCode) << 16);
          for (int i = 0; i < 4; ++i) reply[5 + i] = static_cast<uint8_t>(status >> (8 * i));
          // Sets the reply bit in the flags byte; bit 0x4000 of flags2 then tells the client
          // whether the status is an NT status or a DOS class and code.
          reply[9] |= 0x80;
          uint16_t flags2 = static_cast<uint16_t>(reply[10] | reply[11] << 8);
          flags2 = answer_.ntStatus ? (flags2 | 0x4000) : (flags2 & ~0x4000);
          reply[10] = static_cast<uint8_t>(flags2);
          reply[11] = static_cast<uint8_t>(flags2 >> 8);
          reply.push_back(0);  // no words
          reply.push_back(0);  // no bytes
          reply.push_back(0);
          // The session message header is type 0 followed by the length; here it is 32 + 1 + 2 =
          // 35.
          std::vector<uint8_t> packet = {0, 0, static_cast<uint8_t>(reply.size() >> 8),
                                         static_cast<uint8_t>(reply.size())};
          packet.insert(packet.end(), reply.begin(), reply.end());
          send(c, packet.data(), packet.size(), MSG_NOSIGNAL);
        }
      }
    }
    close(c);
  }
}

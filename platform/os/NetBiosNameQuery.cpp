/*
 * Builds a NetBIOS name-service query for one name, sends it over a connected UDP socket to a
 * single server and reads datagrams until one carries the matching transaction id. Request
 * assembles the 12-byte header, the name from EncodeName and the NB/IN question. Parse checks the
 * id and the response and opcode bits, steps past the questions with SkipName and collects the
 * addresses of each NB answer. QueryName resends up to limits.tries times, waits after each send
 * at most limits.wait and never past limits.until, and stops at the first reply Parse counts as
 * answered.
 */
#include "NetBiosNameQuery.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "Socket.h"

namespace netbios {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTypeNB = 0x0020;
constexpr uint16_t kClassIN = 0x0001;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kFlagRecursionDesired = 0x0100;
// The opcode sits in bits 11 to 14 of the flags word; a reply to a query must have it zero.
constexpr uint16_t kOpcodeMask = 0x7800;

// Name-service fields are big-endian: 0x0020 goes out as the bytes 0x00, 0x20.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Header of id, flags and four counts (one question, no answer, authority or additional records),
// 12 bytes, then the 34-byte encoded name and 4 bytes of type and class: 50 bytes in all.
std::vector<uint8_t> Request(uint16_t id, const std::string& oemName, uint8_t suffix) {
  std::vector<uint8_t> out;
  PutU16(out, id);
  PutU16(out, kFlagRecursionDesired);  // opcode 0 (query), unicast: no broadcast flag
  PutU16(out, 1);                      // one question
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, 0);
  std::vector<uint8_t> name = EncodeName(oemName, suffix);
  out.insert(out.end(), name.begin(), name.end());
  PutU16(out, kTypeNB);
  PutU16(out, kClassIN);
  return out;
}

// Moves past a name (labels or a compression pointer); false when it runs off the end.
bool SkipName(const uint8_t* data, size_t size, size_t& at) {
  // A length byte with both top bits set starts a two-byte pointer that ends the name and is not
  // followed. Otherwise it counts the label bytes behind it, and zero is the closing empty label.
  // Example: length 32 at offset 12 moves at to 45, and the zero there moves it to 46.
  while (at < size) {
    uint8_t length = data[at];
    if ((length & 0xC0) == 0xC0) {
      at += 2;
      return at <= size;
    }
    ++at;
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// NotOurs keeps the caller waiting for another datagram; Answered ends the query with whatever
// found holds.
enum class Reply { NotOurs, Answered };

// Reads one datagram as the answer to request id; the addresses go into found.
Reply Parse(const uint8_t* data, size_t size, uint16_t id, std::vector<in_addr>& found) {
  // A datagram shorter than the header, or with another id, is ignored so that a stray packet does
  // not end the wait.
  if (size < 12 || GetU16(data) != id) return Reply::NotOurs;
  uint16_t flags = GetU16(data + 2);
  if (!(flags & kFlagResponse) || (flags & kOpcodeMask) != 0) return Reply::NotOurs;
  // The low four bits are the response code; any nonzero code ends the query without adding an
  // address.
  if ((flags & 0x000F) != 0) return Reply::Answered;  // an error, "no such name" among them
  uint16_t questions = GetU16(data + 4), answers = GetU16(data + 6);
  size_t at = 12;
  for (uint16_t i = 0; i < questions; ++i) {
    if (!SkipName(data, size, at)) return Reply::Answered;
    // Each question is followed by its 2-byte type and 2-byte class.
    at += 4;
  }
  for (uint16_t i = 0; i < answers; ++i) {
    // The fixed part of a record is type (2), class (2), TTL (4) and data length (2), so the
    // length is read at offset 8.
    if (!SkipName(data, size, at) || at + 10 > size) return Reply::Answered;
    uint16_t type = GetU16(data + at), cls = GetU16(data + at + 2), length = GetU16(data + at + 8);
    at += 10;
    // A record whose data runs past the datagram ends parsing; addresses already found are kept.
    if (at + length > size) return Reply::Answered;
    if (type == kTypeNB && cls == kClassIN) {
      // Entries of NB_FLAGS (2 bytes) and the address (4 bytes).
      for (size_t e = 0; e + 6 <= length; e += 6) {
        in_addr a{};
        std::copy(data + at + e + 2, data + at + e + 6, reinterpret_cast<uint8_t*>(&a.s_addr));
        if (a.s_addr != htonl(INADDR_ANY) && a.s_addr != htonl(INADDR_BROADCAST)) found.push_back(a);
      }
    }
    at += length;
  }
  return Reply::Answered;
}

}  // namespace

// Example: "FOO" with suffix 0x03 becomes "FOO", twelve blanks and 0x03; 'F' (0x46) encodes as
// "EG", a blank (0x20) as "CA" and 0x03 as "AD", giving 34 bytes.
std::vector<uint8_t> EncodeName(const std::string& oemName, uint8_t suffix) {
  std::string name = oemName.substr(0, 15);
  name.resize(15, ' ');
  name += static_cast<char>(suffix);
  std::vector<uint8_t> out;
  out.push_back(32);
  for (unsigned char c : name) {
    out.push_back(static_cast<uint8_t>('A' + (c >> 4)));
    out.push_back(static_cast<uint8_t>('A' + (c & 0x0F)));
  }
  out.push_back(0);
  return out;
}

std::vector<in_addr> QueryName(const NameServer& server, const std::string& oemName, uint8_t suffix,
                               const QueryLimits& limits) {
  std::vector<in_addr> found;
  Socket udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (udp.fd() < 0) return found;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.port);
  to.sin_addr = server.address;
  // A connected socket takes answers from the server alone and hears of a closed port.
  if (connect(udp.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return found;

  std::random_device random;
  // The random id lets Parse tell this query's replies from other datagrams; every resend reuses
  // it, so a late answer to an earlier try still counts.
  const uint16_t id = static_cast<uint16_t>(random());
  const std::vector<uint8_t> request = Request(id, oemName, suffix);
  for (int attempt = 0; attempt < limits.tries; ++attempt) {
    if (Clock::now() >= limits.until) break;
    if (send(udp.fd(), request.data(), request.size(), MSG_NOSIGNAL) < 0) return found;
    // Each try waits the smaller of limits.wait and the time left before limits.until.
    const Clock::time_point end = std::min(limits.until, Clock::now() + limits.wait);
    for (;;) {
      // Less than one whole millisecond left counts as none and ends this try.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{udp.fd(), POLLIN, 0};
      int rc = poll(&p, 1, static_cast<int>(left));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) break;
      // A datagram longer than 1500 bytes is cut by recv, and Parse's bounds checks stop at the
      // cut.
      uint8_t reply[1500];
      ssize_t n = recv(udp.fd(), reply, sizeof reply, 0);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return found;  // nothing listens there (port unreachable)
      }
      // A datagram Parse does not take as the answer leaves the loop waiting until end.
      if (Parse(reply, static_cast<size_t>(n), id, found) == Reply::Answered) return found;
    }
  }
  return found;
}

}  // namespace netbios

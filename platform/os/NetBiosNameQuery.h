// NetBIOS names on the wire and the name query of the NetBIOS name service (RFC 1001
// and 1002), sent unicast over UDP to one name server. Nothing is ever broadcast: the
// request goes to the one address given, without the broadcast flag, and the socket
// is not allowed to broadcast.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace netbios {

// First-level encoding of a NetBIOS name: the name (in the DOS code page, already
// upper-cased) cut to 15 bytes and padded with blanks, the suffix as 16th byte, each
// byte as two letters 'A' + nibble, the length byte 32 in front and the empty scope
// behind.
std::vector<uint8_t> EncodeName(const std::string& oemName, uint8_t suffix);

struct NameServer {
  in_addr address{};  // IPv4, as the name service has no other
  uint16_t port = 137;
};

struct QueryLimits {
  int tries = 3;                                 // requests sent at most
  std::chrono::milliseconds wait{1500};          // wait for an answer to each
  std::chrono::steady_clock::time_point until;   // and never beyond this
};

// Asks the name server for the addresses registered for the name with that suffix.
// Returns them in the server's order; empty when the server knows no such name, gave
// an error, or did not answer within the limits.
std::vector<in_addr> QueryName(const NameServer& server, const std::string& oemName, uint8_t suffix,
                               const QueryLimits& limits);

}  // namespace netbios

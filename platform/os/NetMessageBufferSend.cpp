/*
 * Sends a text message to a named recipient over a NetBIOS session on TCP, using the SMB
 * send-start, send-text and send-end commands. Send checks the sizes, then under one Deadline
 * resolves the name (the local user to loopback, else a configured NetBIOS name server, else an
 * asynchronous getaddrinfo), connects to the first address that accepts, opens a session named
 * with the upper-cased names in the user's DOS code page and delivers the text in blocks. Every
 * step ends the exchange by throwing Failure, whose status Send returns. Settings come from the
 * registry store and the user's locale.
 */
#include "NetMessageBufferSend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <iconv.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

#include "LocaleTable.h"
#include "NetBiosNameQuery.h"
#include "RegistryStore.h"
#include "Socket.h"
#include "Utf8.h"

namespace netmessage {
namespace {

using Clock = std::chrono::steady_clock;

// Ends the exchange with a status; caught once in Send().
struct Failure {
  uint32_t status;
};

class Deadline {
 public:
  // The end is fixed once, so resolution, connection and every read and write of one Send share a
  // single time budget.
  explicit Deadline(std::chrono::milliseconds bound) : end_(Clock::now() + bound) {}
  Clock::time_point End() const { return end_; }
  // Milliseconds left, at least 0; raises the time-out status once nothing is left.
  int RemainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    // Throwing means the callers that wait need no checks of their own; the throw surfaces as
    // kTimeout from Send.
    if (left <= 0) throw Failure{kTimeout};
    return static_cast<int>(left);
  }

 private:
  Clock::time_point end_;
};

// ---- code page ----

// One iconv conversion from UTF-16LE to a Windows code page (DOS or ANSI), closed
// when done.
class CodePageConverter {
 public:
  // The code page number is prefixed with "CP" to form the iconv name; "437" gives "CP437", the
  // name used as the fallback below.
  explicit CodePageConverter(const std::string& codePage) {
    cd_ = iconv_open(("CP" + codePage).c_str(), "UTF-16LE");
    // A locale without a DOS code page of its own, or one this system's iconv lacks,
    // sends in the US code page.
    if (cd_ == kNone) cd_ = iconv_open("CP437", "UTF-16LE");
  }
  ~CodePageConverter() {
    if (cd_ != kNone) iconv_close(cd_);
  }
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // The text in the code page; each letter it lacks becomes '?', counted in *replaced.
  std::string Convert(const std::u16string& text, size_t* replaced = nullptr) {
    size_t marks = 0;
    std::string in;
    in.reserve(text.size() * 2);
    // The text is laid out as UTF-16LE bytes, low byte first, to match the source encoding given
    // to iconv.
    for (char16_t c : text) {
      in += static_cast<char>(c & 0xFF);
      in += static_cast<char>(c >> 8);
    }
    std::string out;
    // Without any converter only ASCII passes; every other unit becomes '?'.
    if (cd_ == kNone) {
      for (char16_t c : text) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a pair already counted
        out += c < 0x80 ? static_cast<char>(c) : '?';
        if (c >= 0x80) ++marks;
      }
      if (replaced) *replaced = marks;
      return out;
    }
    char* inp = in.data();
    size_t inLeft = in.size();
    char buffer[256];
    // iconv fills a 256-byte buffer at a time; E2BIG only means the buffer is full, so the loop
    // appends it and goes on.
    while (inLeft > 0) {
      char* outp = buffer;
      size_t outLeft = sizeof buffer;
      size_t rc = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
      out.append(buffer, static_cast<size_t>(outp - buffer));
      if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // A letter the code page lacks (or half a surrogate pair) becomes '?'.
      out += '?';
      ++marks;
      // Two bytes skip one unit; four skip a whole surrogate pair, so a character outside the
      // basic plane yields a single '?'.
      size_t skip = 2;
      if (inLeft >= 4) {
        auto unit = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(inp[at]) | (static_cast<uint8_t>(inp[at + 1]) << 8)); };
        if (unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF) skip = 4;
      }
      // Never steps past the end of the input.
      skip = std::min(skip, inLeft);
      inp += skip;
      inLeft -= skip;
    }
    char* outp = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outp, &outLeft);  // the shift state back to the start
    out.append(buffer, static_cast<size_t>(outp - buffer));
    if (replaced) *replaced = marks;
    return out;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

// Upper case as NetBIOS names are registered; the C.UTF-8 locale knows the case of
// every letter, whatever locale the program runs in.
std::u16string UpperCase(const std::u16string& text) {
  // The locale is made once; when C.UTF-8 is missing it is null and towupper of the current locale
  // is used.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u16string out = text;
  for (char16_t& c : out) {
    // Surrogate halves are left as they are, so characters outside the basic plane keep their
    // case.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    c = static_cast<char16_t>(utf8 ? towupper_l(static_cast<wint_t>(c), utf8) : std::towupper(static_cast<wint_t>(c)));
  }
  return out;
}

// ---- resolving and connecting ----

std::string LocalUserName() {
  // The name is looked up for the effective user; failing that, USER is used, else "".
  std::array<char, 4096> buffer{};
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  const char* user = getenv("USER");
  return user ? user : "";
}

// A byte-wise comparison through std::tolower; names of different byte length never match.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// UTF-16 to UTF-8 for getaddrinfo and for the comparison with the login name: the pair D83D DE00
// becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and a lone half becomes U+FFFD.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// Storage large enough for any address family; length is the part passed to connect.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// A lookup that outlives its time-out: the resolver thread may still write into it
// after gai_cancel fails, so such a request is left allocated on purpose.
struct Lookup {
  std::string host;
  addrinfo hints{};
  gaicb request{};
};

Address SessionAddress(in_addr host, uint16_t port) {
  Address a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  in->sin_addr = host;
  a.length = sizeof(sockaddr_in);
  return a;
}

std::vector<Address> Resolve(const std::u16string& recipient, const Settings& settings, const Deadline& deadline) {
  const std::string name = Utf8(recipient);
  const uint16_t port = settings.port;
  std::vector<Address> addresses;
  // A recipient equal to the local login name is sent to loopback at the session port, with no
  // lookup at all.
  if (SameNameIgnoringCase(name, LocalUserName())) {
    addresses.push_back(SessionAddress(in_addr{htonl(INADDR_LOOPBACK)}, port));
    return addresses;
  }
  // The name server is asked for the upper-cased name in the DOS code page with suffix 0x03,
  // bounded by the same deadline; when it yields nothing, resolution falls through to getaddrinfo.
  if (settings.nameServer) {
    netbios::QueryLimits limits;
    limits.until = deadline.End();
    const std::string oem = CodePageConverter(settings.codePage).Convert(UpperCase(recipient));
    for (in_addr host : netbios::QueryName(*settings.nameServer, oem, 0x03, limits))
      addresses.push_back(SessionAddress(host, port));
    if (!addresses.empty()) return addresses;
  }

  // The lookup lives on the heap so that the host string and hints stay valid for as long as the
  // resolver may read them.
  auto* lookup = new Lookup;
  lookup->host = name;
  lookup->hints.ai_family = AF_INET;  // NetBIOS over TCP is IPv4 only
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[1] = {&lookup->request};
  // GAI_NOWAIT returns at once; the loop below polls gai_error and waits with gai_suspend for no
  // longer than the deadline leaves.
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    throw Failure{kNetworkError};
  }
  int rc;
  for (;;) {
    rc = gai_error(&lookup->request);
    if (rc != EAI_INPROGRESS) break;
    int ms;
    try {
      ms = deadline.RemainingMs();
    } catch (const Failure&) {
      if (gai_cancel(&lookup->request) == EAI_CANCELED) delete lookup;
      throw;
    }
    // The remaining milliseconds as a timespec: 2500 ms gives 2 s and 500000000 ns.
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    const gaicb* waitList[1] = {&lookup->request};
    // gai_suspend may return early, for a signal among other causes; the loop checks the status
    // again with gai_error.
    gai_suspend(waitList, 1, &wait);
  }
  if (rc != 0) {
    delete lookup;
    // These results mean the name cannot be resolved, reported as not found; any other error is
    // the network's.
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL || rc == EAI_AGAIN) throw Failure{kNameNotFound};
    throw Failure{kNetworkError};
  }
  for (addrinfo* ai = lookup->request.ar_result; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET) continue;
    Address a;
    // No service was given to getaddrinfo, so the session port is set here on each address.
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    reinterpret_cast<sockaddr_in*>(&a.storage)->sin_port = htons(port);
    addresses.push_back(a);
  }
  freeaddrinfo(lookup->request.ar_result);
  delete lookup;
  // Only IPv4 results are kept; none at all means the name was not found.
  if (addresses.empty()) throw Failure{kNameNotFound};
  return addresses;
}

// poll returning 0 loops back, and RemainingMs then throws the time-out, so the wait never
// outlasts the deadline. The returned revents may hold error bits; callers learn the outcome from
// their next call.
int WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, deadline.RemainingMs());
    if (rc > 0) return p.revents;
    if (rc < 0 && errno != EINTR) throw Failure{kNetworkError};
  }
}

// A refused connection at every address means that no messenger answers for the name
// there; any other failure is the network's.
int Connect(const std::vector<Address>& addresses, const Deadline& deadline) {
  // Any socket failure or error other than ECONNREFUSED clears allRefused, turning the final
  // status into a network error.
  bool allRefused = true;
  for (const Address& a : addresses) {
    int fd = socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      allRefused = false;
      continue;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return fd;
    int error = errno;
    // The socket is non-blocking: EINPROGRESS waits for writability, then SO_ERROR gives the
    // connection's outcome.
    if (error == EINPROGRESS) {
      try {
        WaitFor(fd, POLLOUT, deadline);
      } catch (...) {
        // The descriptor is closed before the time-out passes on, since nothing else holds it yet.
        close(fd);
        throw;
      }
      socklen_t len = sizeof(error);
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      if (error == 0) return fd;
    }
    if (error != ECONNREFUSED) allRefused = false;
    close(fd);
  }
  throw Failure{allRefused ? kNameNotFound : kNetworkError};
}

// Loops over partial writes; when the socket's buffer is full it waits for writability within the
// deadline.
void SendAll(int fd, const std::vector<uint8_t>& data, const Deadline& deadline) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      WaitFor(fd, POLLOUT, deadline);
    } else {
      throw Failure{kNetworkError};
    }
  }
}

// A count of 0 returns an empty vector at once; otherwise it loops until every byte is in.
std::vector<uint8_t> ReceiveExactly(int fd, size_t count, const Deadline& deadline) {
  std::vector<uint8_t> data(count);
  size_t got = 0;
  while (got < count) {
    ssize_t n = recv(fd, data.data() + got, count - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      WaitFor(fd, POLLIN, deadline);
    } else {
      throw Failure{kNetworkError};  // closed or reset
    }
  }
  return data;
}

// ---- NetBIOS session service ----

constexpr uint8_t kSessionMessage = 0x00;
// Session packet types: request, positive and negative response, and keep-alive.
constexpr uint8_t kSessionRequest = 0x81;
constexpr uint8_t kPositiveResponse = 0x82;
constexpr uint8_t kNegativeResponse = 0x83;
constexpr uint8_t kKeepAlive = 0x85;

struct SessionPacket {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

// The header is the type, a flags byte whose low bit is the 17th length bit, and a 16-bit
// big-endian length: 00 01 00 10 gives 65536 + 16 = 65552 bytes. Keep-alive packets are read in
// full and skipped.
SessionPacket ReadPacket(int fd, const Deadline& deadline) {
  for (;;) {
    std::vector<uint8_t> header = ReceiveExactly(fd, 4, deadline);
    size_t length = (static_cast<size_t>(header[1] & 0x01) << 16) | (header[2] << 8) | header[3];
    SessionPacket packet;
    packet.type = header[0];
    packet.payload = ReceiveExactly(fd, length, deadline);
    if (packet.type != kKeepAlive) return packet;
  }
}

// Writes the same four-byte header as ReadPacket parses, followed by the payload.
void WritePacket(int fd, uint8_t type, const std::vector<uint8_t>& payload, const Deadline& deadline) {
  std::vector<uint8_t> data;
  data.reserve(payload.size() + 4);
  data.push_back(type);
  data.push_back(static_cast<uint8_t>((payload.size() >> 16) & 0x01));
  data.push_back(static_cast<uint8_t>((payload.size() >> 8) & 0xFF));
  data.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
  data.insert(data.end(), payload.begin(), payload.end());
  SendAll(fd, data, deadline);
}

// The request holds the called name with suffix 0x03 and the calling name with suffix 0x00, 34
// bytes each.
void OpenSession(int fd, const std::string& called, const std::string& calling, const Deadline& deadline) {
  std::vector<uint8_t> payload = netbios::EncodeName(called, 0x03);
  std::vector<uint8_t> callingName = netbios::EncodeName(calling, 0x00);
  payload.insert(payload.end(), callingName.begin(), callingName.end());
  WritePacket(fd, kSessionRequest, payload, deadline);
  SessionPacket answer = ReadPacket(fd, deadline);
  if (answer.type == kPositiveResponse) return;
  if (answer.type == kNegativeResponse && !answer.payload.empty()) {
    uint8_t code = answer.payload[0];
    // 0x80 not listening on called name, 0x82 called name not present.
    if (code == 0x80 || code == 0x82) throw Failure{kNameNotFound};
  }
  // Any other answer, such as another negative code or an unexpected packet type, counts as a
  // network error.
  throw Failure{kNetworkError};
}

// ---- SMB messaging ----

constexpr uint8_t kSmbSendStart = 0xD5;
constexpr uint8_t kSmbSendEnd = 0xD6;
constexpr uint8_t kSmbSendText = 0xD7;
// Text goes out in blocks of at most 127 bytes: 300 bytes are sent as 127, 127 and 46.
constexpr size_t kTextBlock = 127;

// SMB fields are little-endian, unlike the big-endian name-service fields built in netbios.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t GetU16(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

// With the NT status flag the status is an NT code; otherwise its low byte is the error class and
// its high 16 bits the code: 0x00040002 is class 2, code 4, mapped to access denied.
uint32_t MapServerError(bool ntStatus, uint32_t status) {
  if (ntStatus) {
    switch (status) {
      case 0xC0000022:  // ACCESS_DENIED
        return kAccessDenied;
      case 0xC000000D:  // INVALID_PARAMETER
        return kInvalidParameter;
      case 0xC00000BB:  // NOT_SUPPORTED
      case 0xC00000D0:  // REQUEST_NOT_ACCEPTED
      case 0xC0000010:  // INVALID_DEVICE_REQUEST
        return kNotSupported;
      default:
        return kNetworkError;
    }
  }
  uint8_t errorClass = static_cast<uint8_t>(status & 0xFF);
  uint16_t code = static_cast<uint16_t>(status >> 16);
  constexpr uint8_t ERRDOS = 0x01, ERRSRV = 0x02;
  if (errorClass == ERRDOS) {
    // DOS-class codes are Windows error numbers; those that mean "no messaging here"
    // (bad function, not supported, request not accepted) read as not supported.
    if (code == 1 || code == 50 || code == 71) return kNotSupported;
    // Other DOS-class codes are returned as the status themselves.
    return code;
  }
  if (errorClass == ERRSRV) {
    if (code == 4) return kAccessDenied;                                    // ERRaccess
    if (code == 64 || code == 82 || code == 0xFFFF) return kNotSupported;  // ERRsmbcmd, ERRmsgoff, ERRnosupport
  }
  return kNetworkError;
}

class SmbExchange {
 public:
  SmbExchange(int fd, const Deadline& deadline) : fd_(fd), deadline_(deadline) {}

  // Sends one request and returns the reply's parameter words; a server error ends
  // the exchange with its mapped status.
  std::vector<uint16_t> Call(uint8_t command, const std::vector<uint16_t>& words,
                             const std::vector<uint8_t>& bytes) {
    // A 32-byte header: signature and command (5), status (4), flags (1), flags2, PID high (2
    // each), security (8), reserved, TID, PID, UID and MID (2 each); the word count follows at
    // offset 32.
    std::vector<uint8_t> request = {0xFF, 'S', 'M', 'B', command};
    request.resize(request.size() + 4, 0);      // status
    request.push_back(0x08);                    // flags: caseless path names
    PutU16(request, 0x0001);                    // flags2: long names known
    PutU16(request, 0);                         // PID high
    request.resize(request.size() + 8, 0);      // security features
    PutU16(request, 0);                         // reserved
    PutU16(request, 0xFFFF);                    // TID: none
    PutU16(request, static_cast<uint16_t>(getpid() & 0xFFFF));
    PutU16(request, 0);                         // UID
    // Each call carries the next multiplex id, starting at 1.
    PutU16(request, ++mid_);
    request.push_back(static_cast<uint8_t>(words.size()));
    for (uint16_t w : words) PutU16(request, w);
    PutU16(request, static_cast<uint16_t>(bytes.size()));
    request.insert(request.end(), bytes.begin(), bytes.end());
    WritePacket(fd_, kSessionMessage, request, deadline_);

    SessionPacket reply = ReadPacket(fd_, deadline_);
    const std::vector<uint8_t>& r = reply.payload;
    // The reply must be a session message with the SMB signature, the same command and the reply
    // bit 0x80 in its flags; 35 bytes are the header, the word count and the byte count with no
    // words.
    if (reply.type != kSessionMessage || r.size() < 35 || r[0] != 0xFF || r[1] != 'S' || r[2] != 'M' ||
        r[3] != 'B' || r[4] != command || !(r[9] & 0x80))
      throw Failure{kNetworkError};
    // The 32-bit status is little-endian in bytes 5 to 8.
    uint32_t status = r[5] | (r[6] << 8) | (r[7] << 16) | (static_cast<uint32_t>(r[8]) << 24);
    bool ntStatus = GetU16(r, 10) & 0x4000;
    if (status != 0) throw Failure{MapServerError(ntStatus, status)};
    uint8_t wordCount = r[32];
    // The words and the two-byte byte count must fit inside the reply; the reply's byte data is
    // not read.
    if (r.size() < 33 + 2u * wordCount + 2) throw Failure{kNetworkError};
    std::vector<uint16_t> replyWords;
    for (uint8_t i = 0; i < wordCount; ++i) replyWords.push_back(GetU16(r, 33 + 2u * i));
    return replyWords;
  }

 private:
  int fd_;
  const Deadline& deadline_;
  uint16_t mid_ = 0;
};

// A string field: the buffer-format byte 0x04, the bytes, then a terminating zero.
std::vector<uint8_t> NameField(const std::string& oem) {
  std::vector<uint8_t> out = {0x04};
  out.insert(out.end(), oem.begin(), oem.end());
  out.push_back(0);
  return out;
}

void Deliver(int fd, const std::string& from, const std::string& to, const std::string& text,
             const Deadline& deadline) {
  SmbExchange smb(fd, deadline);
  std::vector<uint8_t> names = NameField(from);
  std::vector<uint8_t> toField = NameField(to);
  names.insert(names.end(), toField.begin(), toField.end());
  std::vector<uint16_t> started = smb.Call(kSmbSendStart, {}, names);
  // The message group id; Samba answers without one and takes 0.
  uint16_t group = started.empty() ? 0 : started[0];
  // Empty text sends no block, only the start and end commands.
  for (size_t at = 0; at < text.size(); at += kTextBlock) {
    size_t n = std::min(kTextBlock, text.size() - at);
    // Each block is the data format byte 0x01, a 16-bit length and the bytes.
    std::vector<uint8_t> block = {0x01};
    PutU16(block, static_cast<uint16_t>(n));
    block.insert(block.end(), text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n));
    smb.Call(kSmbSendText, {group}, block);
  }
  smb.Call(kSmbSendEnd, {group}, {});
}

}  // namespace

std::string ToCodePage(const std::u16string& text, const std::string& codePage, size_t* replaced) {
  return CodePageConverter(codePage).Convert(text, replaced);
}

std::string CharacterTypeLocaleName() {
  // The first non-empty of LC_ALL, LC_CTYPE and LANG, the order in which they take effect for the
  // character type; "" when none is set.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

// The DOS code page listed in LocaleTable for the user's locale name.
std::string UserCodePage() { return LocaleTable::Find(CharacterTypeLocaleName()).oemCodePage; }

std::string UserAnsiCodePage() { return LocaleTable::Find(CharacterTypeLocaleName()).ansiCodePage; }

uint16_t ConfiguredPort() {
  auto value = registry::GetDWord(registry::Hive::LocalMachine, kSettingsKey, "Port");
  // A missing or out-of-range value falls back to kDefaultPort.
  if (value && *value >= 1 && *value <= 65535) return static_cast<uint16_t>(*value);
  return kDefaultPort;
}

std::optional<netbios::NameServer> ConfiguredNameServer() {
  auto address = registry::GetString(registry::Hive::LocalMachine, kSettingsKey, "NameServer");
  netbios::NameServer server;
  // An unparsable, all-zero or broadcast address leaves no name server, and Resolve goes straight
  // to getaddrinfo.
  if (!address || inet_pton(AF_INET, address->c_str(), &server.address) != 1) return std::nullopt;
  if (server.address.s_addr == htonl(INADDR_ANY) || server.address.s_addr == htonl(INADDR_BROADCAST))
    return std::nullopt;
  auto port = registry::GetDWord(registry::Hive::LocalMachine, kSettingsKey, "NameServerPort");
  if (port && *port >= 1 && *port <= 65535) server.port = static_cast<uint16_t>(*port);
  return server;
}

Settings ConfiguredSettings() {
  Settings settings;
  settings.port = ConfiguredPort();
  settings.nameServer = ConfiguredNameServer();
  settings.codePage = UserCodePage();
  return settings;
}

uint32_t Send(const std::u16string& recipient, const std::u16string& sender, const std::u16string& text,
              const Settings& settings, std::chrono::milliseconds bound) {
  // Empty or too long names and text are rejected before any network use; lengths count UTF-16
  // units.
  if (recipient.empty() || sender.empty() || recipient.size() > kMaxNameUnits || sender.size() > kMaxNameUnits ||
      text.size() > kMaxMessageUnits)
    return kInvalidParameter;
  try {
    Deadline deadline(bound);
    std::vector<Address> addresses = Resolve(recipient, settings, deadline);
    Socket connection(Connect(addresses, deadline));
    // One converter serves every conversion; the session names are upper-cased, while the SMB
    // names and the text keep their case.
    CodePageConverter oem(settings.codePage);
    OpenSession(connection.fd(), oem.Convert(UpperCase(recipient)), oem.Convert(UpperCase(sender)), deadline);
    Deliver(connection.fd(), oem.Convert(sender), oem.Convert(recipient), oem.Convert(text), deadline);
    return kSuccess;
  } catch (const Failure& failure) {
    return failure.status;
  }
}

// Only the port and code page are set; every other field keeps the default of Settings.
uint32_t Send(const std::u16string& recipient, const std::u16string& sender, const std::u16string& text,
              uint16_t port, std::chrono::milliseconds bound) {
  Settings settings;
  settings.port = port;
  settings.codePage = UserCodePage();
  return Send(recipient, sender, text, settings, bound);
}

}  // namespace netmessage

uint32_t NetMessageBufferSend(const char16_t* servername, const char16_t* msgname, const char16_t* fromname,
                              const uint8_t* buf, uint32_t buflen) {
  // A non-empty server name is not supported: messages are only sent from this machine.
  if (servername && *servername) return netmessage::kNotSupported;
  if (!msgname || !fromname || (buflen % 2) != 0 || (buflen > 0 && !buf)) return netmessage::kInvalidParameter;
  std::u16string text;
  text.reserve(buflen / 2);
  // The buffer is UTF-16LE; an odd length was already rejected, so every pair is whole: 48 00 69
  // 00 gives "Hi".
  for (uint32_t i = 0; i + 1 < buflen; i += 2) text += static_cast<char16_t>(buf[i] | (buf[i + 1] << 8));
  // The one-minute bound covers resolution, connection and delivery together.
  return netmessage::Send(msgname, fromname, text, netmessage::ConfiguredSettings(), std::chrono::minutes(1));
}

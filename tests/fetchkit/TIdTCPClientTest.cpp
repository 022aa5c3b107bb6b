// The TCP client on loopback: connect failures, exact reads and writes, IPv6, the
// stream's speed rule and the cancel from another thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Exception.h"
#include "ScriptedServer.h"
#include "TIdTCPClient.h"
#include "TestEnv.h"

namespace {

// A port on 127.0.0.1 that nothing listens on: bound, then closed.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Listens on the loopback address of the family; echoes what it reads until EOF.
struct EchoServer {
  explicit EchoServer(int family) {
    fd = socket(family, SOCK_STREAM, 0);
    sockaddr_storage addr{};
    socklen_t len;
    if (family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    }
    ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 1) == 0;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    if (ok) {
      thread = std::thread([this] {
        int c = accept(fd, nullptr, nullptr);
        char buf[65536];
        ssize_t n;
        while (c >= 0 && (n = recv(c, buf, sizeof buf, 0)) > 0) send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (c >= 0) close(c);
      });
    }
  }
  ~EchoServer() {
    if (thread.joinable()) thread.join();
    close(fd);
  }
  int fd;
  int port = 0;
  bool ok = false;
  std::thread thread;
};

TEST(TIdTCPClient, ConnectFailuresRaiseWithWhatFailed) {
  // A label of 64 characters is longer than DNS allows: the resolver refuses the name
  // at once and sends no query off the machine.
  const std::string unknown = std::string(64, 'x') + ".invalid";
  struct Case {
    std::string host;
    int port;
    const char* message;
  } cases[] = {
      {"127.0.0.1", ClosedPort(), "refused"},
      {"", 8099, "no host name"},
      {"127.0.0.1", 0, "port out of range"},
      {"127.0.0.1", 70000, "port out of range"},
      {unknown, 8099, ".invalid:8099"},
  };
  for (const Case& c : cases) {
    TIdTCPClient client;
    client.Host = c.host;
    client.Port = c.port;
    try {
      client.Connect();
      ADD_FAILURE() << c.host << ":" << c.port << " connected";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(client.Connected());
  }
}

// A listener whose accept queue is full answers no more handshakes: the connect must
// give up at its time-out instead of waiting for the system's minutes.
TEST(TIdTCPClient, ConnectGivesUpAtItsTimeOut) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<TIdTCPClient> fillers(4);
  bool timedOut = false;
  for (auto& filler : fillers) {
    filler.Host = "127.0.0.1";
    filler.Port = ntohs(addr.sin_port);
    filler.ConnectTimeout = 300;
    try {
      filler.Connect();
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("no answer within 300 ms"), std::string::npos) << e.Message();
      EXPECT_FALSE(filler.Connected());
      timedOut = true;
      break;
    }
  }
  close(listener);
  if (!timedOut) GTEST_SKIP() << "this system completes handshakes beyond the accept queue";
}

TEST(TIdTCPClient, ExactReadsAndWritesOverIPv4AndIPv6) {
  for (int family : {AF_INET, AF_INET6}) {
    EchoServer server(family);
    if (!server.ok) {
      ASSERT_EQ(family, AF_INET6) << "no IPv4 loopback";
      continue;  // no IPv6 loopback on this machine
    }
    TIdTCPClient client;
    client.Host = family == AF_INET ? "127.0.0.1" : "::1";
    client.Port = server.port;
    client.Connect();
    EXPECT_TRUE(client.Connected());
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    // Write and read in turns so neither side's buffers fill up.
    std::string back(data.size(), '\0');
    const size_t chunk = 256 << 10;
    for (size_t off = 0; off < data.size(); off += chunk) {
      client.WriteBuffer(data.data() + off, chunk);
      client.ReadBuffer(back.data() + off, chunk);
    }
    EXPECT_TRUE(back == data);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
  }
}

TEST(TIdTCPClient, ReadPastThePeersEndFailsAndMarksTheConnectionClosed) {
  ScriptedServer server("abc");  // answers "abc" to one request frame, then closes
  TIdTCPClient client;
  client.Host = "localhost";
  client.Port = server.Port();
  client.Connect();
  std::string request(FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK), '\0');
  client.WriteBuffer(request.data(), request.size());
  char buf[8];
  client.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  try {
    client.ReadBuffer(buf, 2);
    ADD_FAILURE() << "read past the end";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("closed after 0 of 2 bytes"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(client.Connected());
  client.Disconnect();
}

TEST(TIdTCPClient, ReadAndWriteWithoutConnectionFail) {
  TIdTCPClient client;
  char buf[1];
  EXPECT_THROW(client.ReadBuffer(buf, 1), Exception);
  EXPECT_THROW(client.WriteBuffer(buf, 1), Exception);
  client.Disconnect();  // harmless
}

}  // namespace

namespace {

// The stream of a scripted turn read into a file by ReadToFile; the file opened for
// appending takes no splice, so the buffered way serves it.
struct StreamResult {
  bool ok = false;
  std::string message;
  std::string content;
  double seconds = 0;
};

StreamResult ReceiveStream(ScriptedServer::Turn turn, bool appendFile, int windowMs, std::string path) {
  const uint64_t size = turn.reply.size();
  ScriptedServer server({turn});
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.StreamWindow = windowMs;
  client.Connect();
  std::string request(FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK), '\0');
  client.WriteBuffer(request.data(), request.size());
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | (appendFile ? O_APPEND : O_TRUNC), 0600);
  StreamResult result;
  const auto start = std::chrono::steady_clock::now();
  uint64_t done = 0;
  try {
    client.ReadToFile(fd, size, done);
    result.ok = done == size;
  } catch (const Exception& e) {
    result.message = e.Message();
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  client.Disconnect();
  result.content = testenv::ReadFile(path);
  return result;
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
  return data;
}

}  // namespace

// The speed rule (here 64 KiB in every second) on both ways of receiving: through
// splice and through the buffer. A stream above it completes byte for byte, one below
// it fails within about one window, whatever trickles in meanwhile.
TEST(TIdTCPClient, StreamSpeedRuleHoldsForSpliceAndBuffer) {
  struct Case {
    const char* name;
    size_t size, trickleBytes;
    int trickleMs;
    bool completes;
  } cases[] = {
      {"at once", 3u << 20, 1, 0, true},
      {"160 KiB/s", 320u << 10, 32u << 10, 200, true},
      {"40 KiB/s", 2u << 20, 8u << 10, 200, false},
  };
  std::vector<std::future<StreamResult>> runs;
  for (const Case& c : cases)
    for (bool append : {false, true}) {
      ScriptedServer::Turn turn{Pattern(c.size), false, c.trickleMs ? 0 : std::string::npos, c.trickleBytes,
                                c.trickleMs};
      runs.push_back(
          std::async(std::launch::async, ReceiveStream, turn, append, 1000, testenv::MakeDir("stream") + "/file"));
    }
  size_t i = 0;
  for (const Case& c : cases)
    for (bool append : {false, true}) {
      const StreamResult r = runs[i++].get();
      SCOPED_TRACE(std::string(c.name) + (append ? ", buffered" : ", spliced"));
      EXPECT_EQ(r.ok, c.completes) << r.message;
      if (c.completes) {
        EXPECT_TRUE(r.content == Pattern(c.size)) << r.content.size() << " bytes";
      } else {
        EXPECT_NE(r.message.find("fewer than 65536 bytes arrived in 1000 ms"), std::string::npos) << r.message;
        EXPECT_GE(r.seconds, 0.9);
        EXPECT_LT(r.seconds, 4.0);
        EXPECT_LT(r.content.size(), c.size);
      }
    }
}

// Cancel from another thread ends a read that waits for a silent peer at once, and
// every later connect fails.
TEST(TIdTCPClient, CancelEndsAWaitingReadAtOnce) {
  ScriptedServer server("", true);
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.Connect();
  std::string request(FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK), '\0');
  client.WriteBuffer(request.data(), request.size());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  char buf[16];
  try {
    client.ReadBuffer(buf, sizeof buf);
    ADD_FAILURE() << "a cancelled read returned data";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("cancelled"), std::string::npos) << e.Message();
  }
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  client.Disconnect();
  EXPECT_THROW(client.Connect(), Exception);
}

// Cancel also ends a stream that keeps flowing (a shut-down socket still delivers what
// arrives): the read stops at once instead of at the stream's end.
TEST(TIdTCPClient, CancelEndsAFlowingStreamAtOnce) {
  // 16 MiB at about 6 MiB/s, two and a half seconds, from a server that does not stop
  // when the client shuts its side.
  ScriptedServer server({{std::string(16u << 20, 'x'), false, 0, 64u << 10, 10, true}});
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.Connect();
  std::string request(FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK), '\0');
  client.WriteBuffer(request.data(), request.size());
  const std::string path = testenv::MakeDir("cancelled") + "/file";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  uint64_t done = 0;
  try {
    client.ReadToFile(fd, 16u << 20, done);
    ADD_FAILURE() << "a cancelled stream was read to its end";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("cancelled"), std::string::npos) << e.Message();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  close(fd);
  client.Disconnect();
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_LT(done, uint64_t{16} << 20);
}

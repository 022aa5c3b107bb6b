// The stand-in accounting server: its file-name rule, its command line, and how it
// treats several clients, bad frames, silent clients and a full house on 127.0.0.x.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "AccountingServer.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "FetchkitFrame.h"
#include "TIdTCPClient.h"
#include "TestEnv.h"
#include "TestMonthDb.h"

namespace fs = std::filesystem;

namespace {

SYSTEMTIME Month(int year, int month) {
  SYSTEMTIME t;
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = 1;
  return t;
}

// A raw socket to the server, for sending what no client would, from a loopback
// address of its own (127.0.0.x) where the test needs several client addresses.
int RawConnect(int port, const char* from = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One request frame as a client sends it.
std::string RequestFrame(uint32_t command, const SYSTEMTIME& date = SYSTEMTIME{}) {
  MESSAGE_BLOCK request{};
  request.RequestDate = date;
  std::string frame(FetchkitFrame::HeaderSize + sizeof request, '\0');
  FetchkitFrame header;
  header.command = command;
  header.length = sizeof request;
  header.Encode(reinterpret_cast<uint8_t*>(frame.data()));
  std::memcpy(frame.data() + FetchkitFrame::HeaderSize, &request, sizeof request);
  return frame;
}

bool SendAll(int fd, const std::string& data) {
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

enum class Answer { Reply, Closed, Nothing };

// What the server does with a connection within the bound: a whole reply frame
// arrives, it closes the connection, or neither.
Answer AnswerWithin(int fd, int ms) {
  const size_t whole = FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK);
  size_t got = 0;
  char buf[4096];
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return Answer::Nothing;
    ssize_t n = recv(fd, buf, std::min(sizeof buf, whole - got), 0);
    if (n <= 0) return Answer::Closed;
    got += static_cast<size_t>(n);
    if (got == whole) return Answer::Reply;
  }
}

// An access request on the connection and what the server does with it.
Answer AskAccess(int fd, int ms) {
  if (!SendAll(fd, RequestFrame(FETCHKIT_ACCESS_REQUEST))) return Answer::Closed;
  return AnswerWithin(fd, ms);
}

// True when the server closes the socket within the bound (reads and drops any data).
bool ClosedByServerWithin(int fd, int ms) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return false;
}

TEST(MonthFolder, FileNameRule) {
  struct Case {
    const char* name;
    bool served;
    int year, month;
  } cases[] = {
      {"Tallivex-2026-12.db", true, 2026, 12},   {"tallivex-2026-01.MDB", true, 2026, 1},
      {"TALLIVEX-1999-07.accdb", true, 1999, 7}, {"Tallivex-2026-13.db", false, 0, 0},
      {"Tallivex-2026-00.db", false, 0, 0},      {"Tallivex-2026-1.db", false, 0, 0},
      {"Tallivex-2026-12.db.1", false, 0, 0},    {"Tallivex-2026-12.sqlite", false, 0, 0},
      {"Tallivex-26-12.db", false, 0, 0},        {"XTallivex-2026-12.db", false, 0, 0},
      {"Tallivex-2026-12.", false, 0, 0},        {"Tallivex-2026-12", false, 0, 0},
  };
  for (const Case& c : cases) {
    int year = 0, month = 0, rank = 0;
    EXPECT_EQ(MonthFolder::ParseName(c.name, &year, &month, &rank), c.served) << c.name;
    if (c.served) {
      EXPECT_EQ(year, c.year) << c.name;
      EXPECT_EQ(month, c.month) << c.name;
    }
  }
}

TEST(MonthFolder, ServesOnlyRegularFilesInsideTheFolderAndPrefersSQLite) {
  std::string data = testenv::MakeDir("data");
  std::string outside = testenv::MakeDir("outside");
  testenv::WriteFile(data + "/Tallivex-2026-12.mdb", "mdb");
  testenv::WriteFile(data + "/Tallivex-2026-12.db", "sqlite");
  testenv::WriteFile(data + "/Tallivex-2026-11.accdb", "accdb");
  testenv::WriteFile(outside + "/secret", "secret");
  fs::create_symlink(outside + "/secret", data + "/Tallivex-2026-05.db");
  fs::create_directory(data + "/Tallivex-2026-04.db");
  testenv::WriteFile(data + "/notes.txt", "x");

  MonthFolder folder(data + "/");
  std::vector<MonthFile> files = folder.List();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Tallivex-2026-11.accdb");
  EXPECT_EQ(files[1].name, "Tallivex-2026-12.db");
  EXPECT_EQ(files[1].size, 6u);
  EXPECT_EQ(files[1].path, data + "/Tallivex-2026-12.db");
  EXPECT_FALSE(folder.Find(2026, 5).has_value());
  EXPECT_FALSE(folder.Find(2026, 4).has_value());
  EXPECT_THROW(MonthFolder(data + "/missing").List(), Exception);
}

TEST(ServerOptions, CommandLine) {
  ServerOptions o = ServerOptions::Parse({"--data", "/d", "--listen", "[::1]:0", "--deny", "::ffff:10.0.0.7=Go away",
                                          "--deny", "127.0.0.1="});
  EXPECT_EQ(o.dataFolder, "/d");
  EXPECT_EQ(o.listenHost, "::1");
  EXPECT_EQ(o.listenPort, 0);
  EXPECT_EQ(o.denied.at("10.0.0.7"), "Go away");
  EXPECT_EQ(o.denied.at("127.0.0.1"), "");
  EXPECT_FALSE(o.list);

  ServerOptions defaults = ServerOptions::Parse({"--data", "/d"});
  EXPECT_EQ(defaults.listenHost, "127.0.0.1");
  EXPECT_EQ(defaults.listenPort, 8099);

  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--data"},
      {"--data", "/d", "--listen", "127.0.0.1"},
      {"--data", "/d", "--listen", "localhost:8099"},
      {"--data", "/d", "--listen", "127.0.0.1:65536"},
      {"--data", "/d", "--listen", "127.0.0.1:-1"},
      {"--data", "/d", "--deny", "10.0.0.1"},
      {"--data", "/d", "--deny", "host=reason"},
      {"--data", "/d", "--verbose"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_THROW(ServerOptions::Parse(args), Exception) << line;
  }
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<CEnv>("Movra Tallivex Server", true, nullptr);
    access_ = std::make_unique<CRemoteAccess>(env_.get(), nullptr);
    data_ = testenv::MakeDir("months");
  }
  void Start(int timeoutMs = 5000) {
    ServerOptions options;
    options.dataFolder = data_;
    options.listenPort = 0;
    server_ = std::make_unique<AccountingServer>(options, timeoutMs);
    server_->Start();
  }
  // A client connected to the running server.
  std::unique_ptr<TIdTCPClient> Connected() {
    auto client = std::make_unique<TIdTCPClient>();
    client->Host = "127.0.0.1";
    client->Port = server_->Port();
    client->Connect();
    return client;
  }
  // The server's answer to the size request for a month, on a connection of its own.
  MESSAGE_BLOCK AskSize(int year, int month) {
    auto client = Connected();
    MESSAGE_BLOCK block{};
    block.RequestDate = Month(year, month);
    access_->GetDBFilesSize(client.get(), &block);
    access_->ReadMessageBlock(client.get(), &block);
    return block;
  }
  std::unique_ptr<CEnv> env_;
  std::unique_ptr<CRemoteAccess> access_;
  std::unique_ptr<AccountingServer> server_;
  std::string data_;
};

// Clients download at the same time while others send bad frames; the bad ones are
// closed, the good ones all get their file.
TEST_F(ServerTest, ServesSeveralClientsAtOnceAndClosesOnlyBadOnes) {
  std::string content = testdb::RandomBytes(4u << 20, 3);
  testenv::WriteFile(data_ + "/Tallivex-2026-08.db", content);
  Start();

  std::vector<int> bad;
  std::vector<std::string> garbage = {
      std::string(2080, 'G'),                                          // wrong magic
      std::string("TVKF\0\0\0\x01\0\0\x10\0", 12),                     // length 4096
      std::string("TVKF\0\0\0\x07\0\0\x08\x14", 12) + std::string(2068, 0),  // unknown command 7
  };
  for (const std::string& g : garbage) {
    // From an address of their own, so that the good clients' 8 slots never wait on them.
    int fd = RawConnect(server_->Port(), "127.0.0.2");
    ASSERT_GE(fd, 0);
    send(fd, g.data(), g.size(), MSG_NOSIGNAL);
    bad.push_back(fd);
  }

  const int clients = 6;
  std::atomic<int> good{0};
  std::vector<std::string> failures(clients);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      try {
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = server_->Port();
        std::string path = access_->ClientTempFolder + "/parallel." + std::to_string(i);
        client.Connect();
        access_->GetDBFile(&client, FETCHKIT_DB_FILE, path, static_cast<uint32_t>(content.size()), Month(2026, 8));
        client.Disconnect();
        if (testenv::ReadFile(path) == content) ++good;
      } catch (const Exception& e) {
        failures[i] = e.Message();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(good, clients);
  for (int fd : bad) {
    EXPECT_TRUE(ClosedByServerWithin(fd, 5000));
    close(fd);
  }
}

// A client that leaves in the middle of a file stream harms neither the server nor the
// process it runs in.
TEST_F(ServerTest, ClientLeavingDuringAStreamLeavesTheServerServing) {
  testenv::WriteFile(data_ + "/Tallivex-2026-08.db", testdb::RandomBytes(16u << 20, 5));
  Start();
  for (int i = 0; i < 3; ++i) {
    int fd = RawConnect(server_->Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, RequestFrame(FETCHKIT_DB_FILE, Month(2026, 8))));
    char buf[8192];
    ASSERT_GT(recv(fd, buf, sizeof buf, 0), 0);
    close(fd);
  }
  EXPECT_EQ(AskSize(2026, 8).DBFileSize, 16u << 20);
}

TEST_F(ServerTest, ListensOnIPv6LoopbackAndDeniesByIPv6Address) {
  ServerOptions options;
  options.dataFolder = data_;
  options.listenHost = "::1";
  options.listenPort = 0;
  options.denied["::1"] = "IPv6 operators only on Mondays. ";
  server_ = std::make_unique<AccountingServer>(options, 5000);
  try {
    server_->Start();
  } catch (const Exception& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.Message();
  }
  TIdTCPClient client;
  client.Host = "::1";
  client.Port = server_->Port();
  client.Connect();
  MESSAGE_BLOCK block{};
  access_->SendCommand(FETCHKIT_ACCESS_REQUEST, &client, &block);
  access_->ReadMessageBlock(&client, &block);
  EXPECT_EQ(block.Status, 8);
  EXPECT_STREQ(block.DenialReason, "IPv6 operators only on Mondays. ");
}

TEST_F(ServerTest, StartFailsWhenTheDataFolderCannotBeRead) {
  data_ += "/missing";
  EXPECT_THROW(Start(), Exception);
}

// With the real time-out: a client that sends nothing, one that trickles a frame in a
// byte at a time, and one that went idle after a reply are all closed after 10 s.
TEST_F(ServerTest, ClosesClientsThatDoNotSendAWholeFrameWithinTenSeconds) {
  Start(AccountingServer::RequestTimeoutMs);
  int silent = RawConnect(server_->Port());
  int trickling = RawConnect(server_->Port());
  int idle = RawConnect(server_->Port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickling, 0);
  ASSERT_GE(idle, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(AskAccess(idle, 5000), Answer::Reply);

  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string frame = RequestFrame(FETCHKIT_ACCESS_REQUEST);
    for (size_t i = 0; i < frame.size() && !stop; ++i) {
      if (send(trickling, &frame[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  struct Case {
    const char* name;
    int fd;
  } cases[] = {{"silent", silent}, {"trickling", trickling}, {"idle after a reply", idle}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnswerWithin(c.fd, 25000), Answer::Closed) << c.name;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 9.5) << c.name;
    EXPECT_LE(seconds, 20.0) << c.name;
  }
  stop = true;
  trickle.join();
  for (const Case& c : cases) close(c.fd);
}

// One address gets 8 connections; its 9th is closed at once, while other addresses
// are still served and the address gets a slot again when one of its own closes.
TEST_F(ServerTest, OneAddressCannotHoldMoreThanEightConnections) {
  Start(60000);
  std::vector<int> held;
  for (int i = 0; i < AccountingServer::MaxPerAddress; ++i) {
    int fd = RawConnect(server_->Port(), "127.0.0.2");
    ASSERT_GE(fd, 0) << "no second loopback address here";
    ASSERT_EQ(AskAccess(fd, 5000), Answer::Reply) << i;
    held.push_back(fd);
  }
  int ninth = RawConnect(server_->Port(), "127.0.0.2");
  ASSERT_GE(ninth, 0);
  EXPECT_EQ(AnswerWithin(ninth, 5000), Answer::Closed);
  close(ninth);

  int other = RawConnect(server_->Port(), "127.0.0.3");
  ASSERT_GE(other, 0);
  EXPECT_EQ(AskAccess(other, 5000), Answer::Reply);
  close(other);
  for (int fd : held) EXPECT_EQ(AskAccess(fd, 5000), Answer::Reply);

  close(held.back());
  held.pop_back();
  // The server notices the close on its own thread: try until the slot is back.
  Answer again = Answer::Closed;
  for (int attempt = 0; attempt < 50 && again != Answer::Reply; ++attempt) {
    int fd = RawConnect(server_->Port(), "127.0.0.2");
    ASSERT_GE(fd, 0);
    again = AskAccess(fd, 5000);
    if (again == Answer::Reply) held.push_back(fd);
    else close(fd);
    if (again != Answer::Reply) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(again, Answer::Reply);
  for (int fd : held) close(fd);
}

// With all 64 slots taken (8 from each of 8 addresses) by requests under way, further
// clients wait and are served one by one, in the order they came, as slots free.
TEST_F(ServerTest, AFullServerQueuesNewClientsAndServesThemInOrder) {
  Start(60000);
  std::vector<int> held;
  const std::string frame = RequestFrame(FETCHKIT_ACCESS_REQUEST);
  for (int a = 0; a < AccountingServer::MaxClients / AccountingServer::MaxPerAddress; ++a) {
    std::string from = "127.0.0." + std::to_string(10 + a);
    for (int i = 0; i < AccountingServer::MaxPerAddress; ++i) {
      int fd = RawConnect(server_->Port(), from.c_str());
      ASSERT_GE(fd, 0) << "no loopback address " << from << " here";
      ASSERT_EQ(AskAccess(fd, 5000), Answer::Reply) << from << " #" << i;
      // The next request begun and not finished: the connection is not idle.
      ASSERT_TRUE(SendAll(fd, frame.substr(0, 100)));
      held.push_back(fd);
    }
  }
  int first = RawConnect(server_->Port(), "127.0.0.30");
  int second = RawConnect(server_->Port(), "127.0.0.31");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // The first client sends the beginning of its next request along, so that it keeps
  // its slot after the reply (idle, it would give it up to the waiting second one).
  ASSERT_TRUE(SendAll(first, frame + frame.substr(0, 100)));
  ASSERT_TRUE(SendAll(second, frame));
  EXPECT_EQ(AnswerWithin(first, 1000), Answer::Nothing);
  EXPECT_EQ(AnswerWithin(second, 10), Answer::Nothing);

  close(held.back());
  held.pop_back();
  EXPECT_EQ(AnswerWithin(first, 5000), Answer::Reply);
  EXPECT_EQ(AnswerWithin(second, 500), Answer::Nothing);

  close(first);
  EXPECT_EQ(AnswerWithin(second, 5000), Answer::Reply);
  close(second);
  for (int fd : held) close(fd);
}

// Many idle connections (500 from 63 addresses) fill every slot and the backlog: each
// waiting client takes the slot of the connection idle longest, so a good client that
// comes last is answered within 2 s, long before the 10-s rule would close the idle
// ones; connections with a request under way keep their slots.
TEST_F(ServerTest, AnIdleFloodFromManyAddressesLeavesAGoodClientAnsweredWithinTwoSeconds) {
  Start(AccountingServer::RequestTimeoutMs);
  const std::string frame = RequestFrame(FETCHKIT_ACCESS_REQUEST);
  std::vector<int> busy;
  for (int i = 0; i < 4; ++i) {
    int fd = RawConnect(server_->Port(), ("127.0.0." + std::to_string(120 + i)).c_str());
    ASSERT_GE(fd, 0) << "no second loopback address here";
    ASSERT_TRUE(SendAll(fd, frame.substr(0, 100)));
    busy.push_back(fd);
  }
  std::vector<int> flood;
  for (int i = 0; i < 500; ++i) {
    int fd = RawConnect(server_->Port(), ("127.0.0." + std::to_string(40 + i % 63)).c_str());
    ASSERT_GE(fd, 0) << i;
    flood.push_back(fd);
  }
  int good = RawConnect(server_->Port(), "127.0.0.1");
  ASSERT_GE(good, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AskAccess(good, 2000), Answer::Reply);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 2.0);
  close(good);
  for (int fd : busy) {
    ASSERT_TRUE(SendAll(fd, frame.substr(100)));
    EXPECT_EQ(AnswerWithin(fd, 2000), Answer::Reply) << "a request under way keeps its slot";
    close(fd);
  }
  for (int fd : flood) close(fd);
}

// Downloads that take their file too slowly (fewer than 64 KiB in a span of the stream
// rule, here 2 s) from 8 addresses hold every slot; the rule ends them, so a good
// client that comes a span later is answered within 2 s, while a download that keeps
// the pace goes on.
TEST_F(ServerTest, SlowReadersLoseTheirSlotsAndAGoodClientIsAnsweredWithinTwoSeconds) {
  testenv::WriteFile(data_ + "/Tallivex-2026-08.db", testdb::RandomBytes(8u << 20, 7));
  const int span = 2000;
  ServerOptions options;
  options.dataFolder = data_;
  options.listenPort = 0;
  server_ = std::make_unique<AccountingServer>(options, AccountingServer::RequestTimeoutMs, span);
  server_->Start();
  const std::string request = RequestFrame(FETCHKIT_DB_FILE, Month(2026, 8));
  const size_t reply = FetchkitFrame::HeaderSize + sizeof(MESSAGE_BLOCK);
  // Every stream begun: the reply frame and some of the file taken.
  auto download = [&](const std::string& from) {
    int fd = RawConnect(server_->Port(), from.c_str());
    if (fd < 0 || !SendAll(fd, request)) return -1;
    std::vector<char> head(reply + 1);
    size_t got = 0;
    while (got < head.size()) {
      ssize_t n = recv(fd, head.data() + got, head.size() - got, 0);
      if (n <= 0) return -1;
      got += static_cast<size_t>(n);
    }
    return fd;
  };
  std::vector<int> slow;
  int steady = -1;
  for (int a = 0; a < AccountingServer::MaxClients / AccountingServer::MaxPerAddress; ++a) {
    const std::string from = "127.0.0." + std::to_string(50 + a);
    for (int i = 0; i < AccountingServer::MaxPerAddress; ++i) {
      int fd = download(from);
      ASSERT_GE(fd, 0) << "no loopback address " << from << " here";
      if (a == 0 && i == 0)
        steady = fd;
      else
        slow.push_back(fd);
    }
  }

  // The steady reader takes 64 KiB every 250 ms; half of the slow ones 1 KiB every
  // 250 ms, the other half nothing more.
  std::atomic<bool> stop{false};
  std::atomic<bool> steadyCut{false};
  std::thread readers([&] {
    std::vector<char> buf(64 << 10);
    for (int tick = 0; tick < 80 && !stop; ++tick) {
      if (!steadyCut && recv(steady, buf.data(), buf.size(), MSG_DONTWAIT) == 0) steadyCut = true;
      for (size_t i = 0; i < slow.size(); i += 2) recv(slow[i], buf.data(), 1024, MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(span));
  int good = RawConnect(server_->Port(), "127.0.0.1");
  ASSERT_GE(good, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AskAccess(good, 2000), Answer::Reply);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  close(good);
  stop = true;
  readers.join();
  EXPECT_FALSE(steadyCut) << "a download that keeps the pace goes on";
  bool allClosed = true;
  for (int fd : slow) {
    allClosed = allClosed && ClosedByServerWithin(fd, 5000);
    close(fd);
  }
  EXPECT_TRUE(allClosed) << "the stream rule ends every slow reader";
  close(steady);
}

TEST_F(ServerTest, AnswersSeveralRequestsOnOneConnection) {
  testdb::MakeMonthDb(data_ + "/Tallivex-2026-12.db", 1, 1);
  Start();
  auto client = Connected();
  MESSAGE_BLOCK block{};
  access_->SendCommand(FETCHKIT_ACCESS_REQUEST, client.get(), &block);
  access_->ReadMessageBlock(client.get(), &block);
  EXPECT_EQ(block.Status, 0);
  block.RequestDate = Month(2026, 12);
  access_->GetDBFilesSize(client.get(), &block);
  access_->ReadMessageBlock(client.get(), &block);
  EXPECT_EQ(block.RecordCount, 2);
}

TEST_F(ServerTest, UnreadableMonthDatabaseAnswersStatus3) {
  testenv::WriteFile(data_ + "/Tallivex-2026-03.db", "this is no database");
  Start();
  MESSAGE_BLOCK block = AskSize(2026, 3);
  EXPECT_EQ(block.Status, 3);
  EXPECT_EQ(block.RecordCount, -1);
  EXPECT_STREQ(block.DBFileName, "Tallivex-2026-03.db");
}

// A file that can't be counted is not tried again while its size and change time stay:
// the same bytes replaced by a real database behind the server's back still answer -1
// until the change time moves.
TEST_F(ServerTest, AFileThatCannotBeCountedIsTriedOncePerSizeAndTime) {
  const std::string path = data_ + "/Tallivex-2026-03.db";
  const std::string made = testenv::MakeDir("made") + "/real.db";
  testdb::MakeMonthDb(made, 2, 1);
  const std::string real = testenv::ReadFile(made);
  testenv::WriteFile(path, std::string(real.size(), 'x'));
  const auto written = fs::last_write_time(path);
  Start();
  EXPECT_EQ(AskSize(2026, 3).RecordCount, -1);

  testenv::WriteFile(path, real);
  fs::last_write_time(path, written);
  MESSAGE_BLOCK block = AskSize(2026, 3);
  EXPECT_EQ(block.Status, 3);
  EXPECT_EQ(block.RecordCount, -1);

  fs::last_write_time(path, written + std::chrono::seconds(1));
  block = AskSize(2026, 3);
  EXPECT_EQ(block.Status, 0);
  EXPECT_EQ(block.RecordCount, 3);
}

// The program itself: --list, and serving until it is told to stop.
std::string RunList(const std::string& data, int* status) {
  std::string command = testenv::BinDir() + "/accounting-server --data '" + data + "' --list 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  *status = pclose(pipe);
  return out;
}

TEST(AccountingServerProgram, ListPrintsOneLinePerServedMonth) {
  std::string data = testenv::MakeDir("list");
  testdb::MakeMonthDb(data + "/Tallivex-2026-12.db", 3, 2);
  testdb::MakeMonthDb(data + "/Tallivex-2025-01.db", 0, 1);
  testenv::WriteFile(data + "/other.db", "x");
  int status = 0;
  std::string out = RunList(data, &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto size = [&](const char* name) { return std::to_string(fs::file_size(data + "/" + name)); };
  EXPECT_EQ(out, "2025-01\tTallivex-2025-01.db\t" + size("Tallivex-2025-01.db") + "\t1\n" +
                     "2026-12\tTallivex-2026-12.db\t" + size("Tallivex-2026-12.db") + "\t5\n");
}

TEST(AccountingServerProgram, ServesOnTheGivenPortUntilTerminated) {
  std::string data = testenv::MakeDir("program");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string program = testenv::BinDir() + "/accounting-server";
    execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--listen", "127.0.0.1:0", "--deny",
          "127.0.0.1=Closed for stock-taking. ", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // "accounting-server: serving DIR on 127.0.0.1:PORT"
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  char c;
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1) line += c;
  size_t colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  int port = std::stoi(line.substr(colon + 1));

  CEnv env("Movra Tallivex Server", true, nullptr);
  CRemoteAccess access(&env, nullptr);
  TIdTCPClient client;
  client.Host = "localhost";
  client.Port = port;
  MESSAGE_BLOCK block{};
  try {
    client.Connect();
    access.SendCommand(FETCHKIT_ACCESS_REQUEST, &client, &block);
    access.ReadMessageBlock(&client, &block);
  } catch (const Exception& e) {
    ADD_FAILURE() << e.Message();
  }
  client.Disconnect();
  EXPECT_EQ(block.Status, 8);
  EXPECT_STREQ(block.DenialReason, "Closed for stock-taking. ");

  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the server did not end on SIGTERM";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(out[0]);
}

}  // namespace

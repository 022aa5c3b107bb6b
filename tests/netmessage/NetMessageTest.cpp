// The messenger client against Samba's smbd on loopback, and its refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "FakeMessengerPeer.h"
#include "NetMessageBufferSend.h"
#include "RegistryStore.h"
#include "SambaServer.h"
#include "TestEnv.h"

using namespace std::chrono_literals;

namespace {

std::string UserName() {
  passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

// smbd writes the message as it converted it to UTF-8, with CR LF turned into LF.
std::string AsDelivered(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class SmbdTest : public ::testing::Test {
 protected:
  void StartServer(bool messaging = true) {
    server_ = std::make_unique<SambaServer>(testenv::MakeDir("smbd"), messaging);
    if (!server_->Start()) GTEST_SKIP() << "smbd cannot start here: " << server_->Reason();
  }
  std::unique_ptr<SambaServer> server_;
};

TEST_F(SmbdTest, ShortMessageArrivesWhole) {
  StartServer();
  ASSERT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"Hello from the sender", server_->Port(), 20s), 0u);
  auto message = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(message) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(message->text, "Hello from the sender");
  EXPECT_EQ(message->to, "localhost");
}

TEST_F(SmbdTest, LongMessageWithAccentedLettersArrivesWholeOverSeveralBlocks) {
  StartServer();
  // 300 characters over several lines, with letters beyond ASCII that CP850 carries.
  std::u16string message;
  const std::u16string line = u"Grüße an Åsa, Ærø, façade, Müller & Söhne: näher! ";
  while (message.size() < 300) message += (message.empty() ? u"" : u"\r\n") + line;
  message.resize(300);
  ASSERT_EQ(netmessage::Send(u"localhost", u"SENDERPC", message, server_->Port(), 20s), 0u);
  auto arrived = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, AsDelivered(Utf8(message)));
}

TEST_F(SmbdTest, OwnUserNameIsDeliveredToThisComputer) {
  StartServer();
  const std::string user = UserName();
  ASSERT_FALSE(user.empty());
  std::u16string wide(user.begin(), user.end());
  ASSERT_EQ(netmessage::Send(wide, u"SENDERPC", u"to myself", server_->Port(), 20s), 0u);
  auto message = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(message) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(message->text, "to myself");
  EXPECT_EQ(message->to, user);
}

TEST_F(SmbdTest, PortComesFromTheRegistryStore) {
  StartServer();
  registry::SetDWord(registry::Hive::LocalMachine, "Software\\Movrani\\Messenger", "Port", server_->Port());
  EXPECT_EQ(netmessage::ConfiguredPort(), server_->Port());
  const std::u16string text = u"through the port setting";
  uint32_t status = NetMessageBufferSend(nullptr, u"localhost", u"SENDERPC",
                                         reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<uint32_t>(text.size() * 2));
  EXPECT_EQ(status, 0u);
  auto arrived = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, "through the port setting");
  registry::DeleteValue(registry::Hive::LocalMachine, "Software\\Movrani\\Messenger", "Port");
  EXPECT_EQ(netmessage::ConfiguredPort(), 139);
}

TEST_F(SmbdTest, ServerWithoutMessagingRefusesAsNotSupported) {
  StartServer(/*messaging=*/false);
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"nobody listens", server_->Port(), 20s), 50u);
}

TEST_F(SmbdTest, EmptyMessageIsStillSent) {
  StartServer();
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"", server_->Port(), 20s), 0u);
}

TEST(NetMessage, PeerAnswersMapToTheirStatuses) {
  using Answer = FakeMessengerPeer::Answer;
  struct Case {
    const char* what;
    Answer answer;
    uint32_t status;
  } cases[] = {
      {"not listening on called name", {0x80}, 2273},
      {"called name not present", {0x82}, 2273},
      {"insufficient resources", {0x83}, 2136},
      {"NT access denied", {-1, true, 0, 0, 0xC0000022}, 5},
      {"NT invalid parameter", {-1, true, 0, 0, 0xC000000D}, 87},
      {"NT request not accepted", {-1, true, 0, 0, 0xC00000D0}, 50},
      {"NT other", {-1, true, 0, 0, 0xC0000001}, 2136},
      {"ERRDOS access", {-1, false, 1, 5}, 5},
      {"ERRDOS request not accepted (Samba without messaging)", {-1, false, 1, 71}, 50},
      {"ERRDOS bad network path", {-1, false, 1, 53}, 53},
      {"ERRSRV access", {-1, false, 2, 4}, 5},
      {"ERRSRV messaging off", {-1, false, 2, 82}, 50},
      {"ERRSRV other", {-1, false, 2, 1}, 2136},
  };
  for (const Case& c : cases) {
    FakeMessengerPeer peer(c.answer);
    EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", peer.Port(), 20s), c.status) << c.what;
  }
}

TEST(NetMessage, RefusedConnectionIsANetworkError) {
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", SambaServer::FreePort(), 20s), 2136u);
}

TEST(NetMessage, UnknownNameIsNameNotFound) {
  // A label of 64 characters is longer than a DNS name may have: the resolver knows the
  // name cannot exist without asking a name server, so nothing leaves this computer.
  const std::u16string unknown = std::u16string(64, u'x') + u".invalid";
  EXPECT_EQ(netmessage::Send(unknown, u"SENDERPC", u"x", SambaServer::FreePort(), 20s), 2273u);
}

TEST(NetMessage, SilentPeerEndsWithTheTimeOut) {
  // Accepts connections through the backlog and never answers.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", ntohs(a.sin_port), 500ms), 121u);
  close(fd);
}

TEST(NetMessage, BadParametersAreRefusedBeforeAnyTraffic) {
  const std::u16string text = u"x";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::u16string tooLong(399, u'a');
  const std::u16string longest(398, u'a');
  struct Case {
    const char* what;
    const char16_t* server;
    const char16_t* to;
    const char16_t* from;
    uint32_t length;
    uint32_t status;
  } cases[] = {
      {"remote server", u"OTHERPC", u"localhost", u"ME", 2, 50},
      {"no recipient", nullptr, nullptr, u"ME", 2, 87},
      {"empty recipient", nullptr, u"", u"ME", 2, 87},
      {"empty sender", nullptr, u"localhost", u"", 2, 87},
      {"odd byte length", nullptr, u"localhost", u"ME", 1, 87},
      {"recipient of 399 units", nullptr, tooLong.c_str(), u"ME", 2, 87},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetMessageBufferSend(c.server, c.to, c.from, bytes, c.length), c.status) << c.what;
  }
  // 398 units pass the check and fail only at name resolution.
  EXPECT_EQ(netmessage::Send(longest, u"ME", text, SambaServer::FreePort(), 20s), 2273u);
  EXPECT_EQ(netmessage::Send(u"localhost", u"ME", std::u16string(5985, u'x'), SambaServer::FreePort(), 20s), 87u);
}

TEST(NetMessage, DosCodePageCarriesWesternLettersAndMarksOthers) {
  EXPECT_EQ(netmessage::ToDosCodePage(u"Grüße"), std::string("Gr\x81\xE1" "e"));
  EXPECT_EQ(netmessage::ToDosCodePage(u"Привет"), "??????");
  EXPECT_EQ(netmessage::ToDosCodePage(u"a\r\nb"), "a\r\nb");
}

}  // namespace

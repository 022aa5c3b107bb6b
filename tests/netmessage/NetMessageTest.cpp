// The messenger client against Samba's smbd on loopback, and its refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeMessengerPeer.h"
#include "FakeNameServer.h"
#include "NetMessageBufferSend.h"
#include "RegistryStore.h"
#include "SambaServer.h"
#include "TestEnv.h"

using namespace std::chrono_literals;

namespace {

// Returns an empty string when the effective user has no passwd entry; the test that uses it stops
// on an empty name instead of sending.
std::string UserName() {
  passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

// smbd writes the message as it converted it to UTF-8, with CR LF turned into LF.
std::string AsDelivered(std::string text) {
  // Drops a CR only where an LF follows it: "a\r\nb" becomes "a\nb", while a lone CR stays.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Encodes each UTF-16 unit on its own in one to three bytes, which is enough for the BMP texts
// compared here; ü (U+00FC) gives 0xC3 0xBC.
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

// Builds settings for a direct send to the given port, with the code page given by its number
// string and 850 when none is given.
netmessage::Settings SessionOn(uint16_t port, const char* codePage = "850") {
  netmessage::Settings settings;
  settings.port = port;
  settings.codePage = codePage;
  return settings;
}

// LANG for the test's span, and LC_ALL, LC_CTYPE, LC_MESSAGES as given (nullptr:
// cleared); all put back after.
class ScopedLocale {
 public:
  // Saves each variable's current value, then sets it, or unsets it when given nullptr; an empty
  // string is set as empty, not unset. values follows the order of kVars.
  explicit ScopedLocale(const char* lang, const char* all = nullptr, const char* ctype = nullptr,
                        const char* messages = nullptr) {
    const char* values[4] = {all, ctype, messages, lang};
    for (int i = 0; i < 4; ++i) {
      const char* v = std::getenv(kVars[i]);
      had_[i] = v != nullptr;
      if (v) saved_[i] = v;
      if (values[i])
        setenv(kVars[i], values[i], 1);
      else
        unsetenv(kVars[i]);
    }
  }
  // Puts back every saved value and unsets the variables that were absent at construction.
  ~ScopedLocale() {
    for (int i = 0; i < 4; ++i) {
      if (had_[i])
        setenv(kVars[i], saved_[i].c_str(), 1);
      else
        unsetenv(kVars[i]);
    }
  }

 private:
  static constexpr const char* kVars[4] = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"};
  std::string saved_[4];
  bool had_[4];
};

// Holds the smbd instance for one test. StartServer replaces any earlier instance, so a loop can
// start one server per case.
class SmbdTest : public ::testing::Test {
 protected:
  void StartServer(bool messaging = true, const std::string& dosCharset = "") {
    server_ = std::make_unique<SambaServer>(testenv::MakeDir("smbd"), messaging, dosCharset);
    // GTEST_SKIP only returns from StartServer; the calling test goes on unless it checks
    // IsSkipped.
    if (!server_->Start()) GTEST_SKIP() << "smbd cannot start here: " << server_->Reason();
  }
  // Through the platform call, with the settings of the registry store.
  static uint32_t SendWithSettings(const char16_t* to, const std::u16string& text) {
    // A null server name means this computer. The length is in bytes, two per UTF-16 unit, so "hi"
    // is passed as 4.
    return NetMessageBufferSend(nullptr, to, u"SENDERPC", reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<uint32_t>(text.size() * 2));
  }
  void TearDown() override {
    // Removes every value these tests write, so settings from one test do not carry into the next,
    // even when a failed assertion ended it early.
    for (const char* value : {"Port", "NameServer", "NameServerPort"})
      registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, value);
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
  // The line is 50 units long. Joining lines with CR LF gives totals of 50, 102, 154, 206, 258 and
  // 310, so six lines are built, and resize keeps 40 of the sixth line's units.
  const std::u16string line = u"Grüße an Åsa, Ærø, façade, Müller & Söhne: näher! ";
  while (message.size() < 300) message += (message.empty() ? u"" : u"\r\n") + line;
  message.resize(300);
  ASSERT_EQ(netmessage::Send(u"localhost", u"SENDERPC", message, SessionOn(server_->Port(), "850"), 20s), 0u);
  auto arrived = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  // smbd is expected to write the UTF-8 form of the text, with each CR LF reduced to LF.
  EXPECT_EQ(arrived->text, AsDelivered(Utf8(message)));
}

TEST_F(SmbdTest, OwnUserNameIsDeliveredToThisComputer) {
  StartServer();
  const std::string user = UserName();
  ASSERT_FALSE(user.empty());
  // Widens each byte on its own, which gives correct UTF-16 only for an ASCII user name.
  std::u16string wide(user.begin(), user.end());
  ASSERT_EQ(netmessage::Send(wide, u"SENDERPC", u"to myself", server_->Port(), 20s), 0u);
  auto message = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(message) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(message->text, "to myself");
  EXPECT_EQ(message->to, user);
}

TEST_F(SmbdTest, PortComesFromTheRegistryStore) {
  StartServer();
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "Port", server_->Port());
  EXPECT_EQ(netmessage::ConfiguredPort(), server_->Port());
  EXPECT_EQ(SendWithSettings(u"localhost", u"through the port setting"), 0u);
  auto arrived = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, "through the port setting");
  // TearDown would remove this value too; deleting it here lets the test check the fallback right
  // away.
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "Port");
  EXPECT_EQ(netmessage::ConfiguredPort(), 139);
}

TEST_F(SmbdTest, TextGoesOutInTheCodePageOfTheUsersLocale) {
  // smbd reads the message in its DOS code page, set as that country's computers have it.
  struct Case {
    const char* locale;
    const char* dosCharset;
    std::u16string text;
  } cases[] = {
      {"ru_RU.UTF-8", "CP866", u"Привет, коллеги! Совещание в 12:00, комната №5. Ёжик, щука, Юля."},
      {"de_DE.UTF-8", "CP850", u"Grüße an Jürgen: Bitte um 12 Uhr in der Kantine, Änderung möglich! ß"},
      {"el_GR.UTF-8", "CP737", u"Καλημέρα σας, συνάδελφοι!"},
  };
  // Each case restarts smbd with that country's DOS charset and writes Port again, because each
  // server reports its own port. The locale is put back at the end of each pass.
  for (const Case& c : cases) {
    ScopedLocale locale(c.locale);
    StartServer(true, c.dosCharset);
    // Stops the remaining cases once smbd could not start.
    if (IsSkipped()) return;
    registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "Port", server_->Port());
    ASSERT_EQ(SendWithSettings(u"localhost", c.text), 0u) << c.locale;
    auto arrived = server_->WaitForMessage("SENDERPC");
    ASSERT_TRUE(arrived) << c.locale << ", arrived: " << server_->ArrivedFiles();
    EXPECT_EQ(arrived->text, Utf8(c.text)) << c.locale;
  }
}

TEST_F(SmbdTest, NameRegisteredWithTheNameServerIsDeliveredTo) {
  StartServer();
  FakeNameServer names;
  // The name is registered in upper case while the send uses "colleague". Because the lookup is
  // exact, the test passes only if the query carries the name in upper case.
  names.Register("COLLEAGUE", 0x03, in_addr{htonl(INADDR_LOOPBACK)});
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "Port", server_->Port());
  registry::SetString(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer", "127.0.0.1");
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort", names.Port());
  ASSERT_EQ(SendWithSettings(u"colleague", u"found through the name server"), 0u);
  auto arrived = server_->WaitForMessage("SENDERPC");
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, "found through the name server");
  EXPECT_EQ(arrived->to, "colleague");
  // A count of one shows the first answer arrived and no query was repeated.
  EXPECT_EQ(names.Requests(), 1);
  EXPECT_EQ(names.LastFlags() & 0x0010, 0) << "a name query must never be a broadcast";
}

TEST_F(SmbdTest, NameServerIsAskedAgainAfterALostAnswerAndTheResolverAfterANegativeOne) {
  StartServer();
  struct Case {
    const char* what;
    int silentFor;
    const char16_t* to;
    const char* from;
    int requests;
  } cases[] = {
      {"two answers lost, the third arrives", 2, u"Colleague", "FIRSTPC", 3},
      // "localhost" is not registered: the resolver finds it.
      {"no such name at the name server", 0, u"localhost", "SECONDPC", 1},
  };
  // Each case gets a fresh name server and its own sender name, so WaitForMessage picks up that
  // case's message and not the one from the case before.
  for (const Case& c : cases) {
    FakeNameServer names(c.silentFor);
    names.Register("COLLEAGUE", 0x03, in_addr{htonl(INADDR_LOOPBACK)});
    netmessage::Settings settings = SessionOn(server_->Port());
    // Here the name server comes from the settings, not from the registry store.
    settings.nameServer = netbios::NameServer{in_addr{htonl(INADDR_LOOPBACK)}, names.Port()};
    const std::u16string from(c.from, c.from + std::strlen(c.from));
    EXPECT_EQ(netmessage::Send(c.to, from, u"delivered", settings, 20s), 0u) << c.what;
    // With silentFor 2 the client must send three queries. For localhost, one query draws "no such
    // name" and the resolver takes over without a second query.
    EXPECT_EQ(names.Requests(), c.requests) << c.what;
    auto arrived = server_->WaitForMessage(c.from);
    ASSERT_TRUE(arrived) << c.what << ", arrived: " << server_->ArrivedFiles();
    EXPECT_EQ(arrived->text, "delivered");
  }
}

TEST_F(SmbdTest, ServerWithoutMessagingRefusesAsNotSupported) {
  StartServer(/*messaging=*/false);
  // 50 is the same status the peer table gives for an ERRDOS request not accepted, the case
  // labelled as Samba without messaging.
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"nobody listens", server_->Port(), 20s), 50u);
}

TEST_F(SmbdTest, EmptyMessageIsStillSent) {
  StartServer();
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"", server_->Port(), 20s), 0u);
}

// Each case starts its own peer. In the Answer initialisers a lone value sets negativeSession, and
// -1 there lets the session through so the SMB error is returned instead.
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

TEST(NetMessage, RefusedConnectionMeansNoMessengerAnswersForTheName) {
  // Nothing listens on a free port, so the connection is refused; this maps to 2273, the same
  // status as a refused session.
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", SambaServer::FreePort(), 20s), 2273u);
}

TEST(NetMessage, SilentNameServerCostsThreeTriesOfOneAndAHalfSecondsAtMost) {
  FakeNameServer names(/*silentFor=*/-1);
  netmessage::Settings settings = SessionOn(SambaServer::FreePort());
  settings.nameServer = netbios::NameServer{in_addr{htonl(INADDR_LOOPBACK)}, names.Port()};
  const auto start = std::chrono::steady_clock::now();
  // Then the resolver finds "localhost", where no messenger listens.
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", settings, 60s), 2273u);
  const auto took = std::chrono::steady_clock::now() - start;
  // Exactly three queries reach the silent server before the client moves on to the resolver.
  EXPECT_EQ(names.Requests(), 3);
  EXPECT_LT(took, 15s);
  // And the whole send keeps to its bound, however the name server behaves.
  const auto boundStart = std::chrono::steady_clock::now();
  // With a 1 s bound the same send ends with 121, the status a silent peer also produces, and it
  // must return well inside 10 s.
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", settings, 1s), 121u);
  EXPECT_LT(std::chrono::steady_clock::now() - boundStart, 10s);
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
  // The socket listens but never accepts: the kernel completes the connection from the backlog, so
  // the client's session request waits unanswered until the 500 ms bound runs out.
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  EXPECT_EQ(netmessage::Send(u"localhost", u"SENDERPC", u"x", ntohs(a.sin_port), 500ms), 121u);
  close(fd);
}

TEST(NetMessage, BadParametersAreRefusedBeforeAnyTraffic) {
  const std::u16string text = u"x";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // 398 units is the longest recipient that is accepted and 399 the shortest that is refused, as
  // the cases below and the send after them check.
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
  // A text of 5985 units is refused with 87 rather than 2273 on a free port, which shows the
  // length check comes before any connection.
  EXPECT_EQ(netmessage::Send(u"localhost", u"ME", std::u16string(5985, u'x'), SambaServer::FreePort(), 20s), 87u);
}

TEST(NetMessage, CodePagesCarryTheirLettersAndMarkAndCountOthers) {
  struct Case {
    std::u16string text;
    const char* codePage;
    std::string bytes;
    size_t replaced;
  } cases[] = {
      {u"Grüße", "850", "Gr\x81\xE1" "e", 0},
      {u"Grüße", "437", "Gr\x81\xE1" "e", 0},
      {u"Привет", "866", "\x8F\xE0\xA8\xA2\xA5\xE2", 0},
      {u"Привет", "850", "??????", 6},
      {u"Łódź", "852", "\x9D\xA2" "d\xAB", 0},
      {u"Ωμ", "737", "\x97\xA3", 0},
      {u"Çağ", "857", "\x80\x61\xA7", 0},
      {u"5 € – ok", "850", "5 ? ? ok", 2},
      {u"a😀b", "437", "a?b", 1},                 // beyond the BMP: one mark
      {u"a\r\nb", "866", "a\r\nb", 0},
      {u"ÄÖ", "1", "\x8E\x99", 0},                // no DOS code page of its own: 437
      {u"ÄÖЖ😀", "1", "\x8E\x99??", 2},
      {u"Жук", "1251", "\xC6\xF3\xEA", 0},       // the ANSI code pages too
      {u"Grüße Ж", "1252", "Gr\xFC\xDF" "e ?", 1},
  };
  for (const Case& c : cases) {
    // 99 is a sentinel, so the test also checks that the count is written when nothing is
    // replaced.
    size_t replaced = 99;
    EXPECT_EQ(netmessage::ToCodePage(c.text, c.codePage, &replaced), c.bytes) << c.codePage;
    EXPECT_EQ(replaced, c.replaced) << c.codePage;
  }
}

TEST(NetMessage, CodePagesComeFromTheCharacterTypeLocale) {
  struct Case {
    const char* lang;
    const char* all;
    const char* ctype;
    const char* messages;
    const char* oem;
    const char* ansi;
  } cases[] = {
      {"ru_RU.UTF-8", nullptr, nullptr, nullptr, "866", "1251"},
      {"ru_RU.UTF-8", nullptr, nullptr, "en_US.UTF-8", "866", "1251"},  // English texts, Russian letters
      {"en_US.UTF-8", nullptr, "ru_RU.UTF-8", "en_US.UTF-8", "866", "1251"},
      {"en_US.UTF-8", nullptr, "el_GR.UTF-8", nullptr, "737", "1253"},
      {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", nullptr, "850", "1252"},  // LC_ALL over all
      {"de_DE.UTF-8", nullptr, "", nullptr, "850", "1252"},                   // an empty one counts as unset
      {"", nullptr, nullptr, nullptr, "437", "1252"},
  };
  for (const Case& c : cases) {
    // Sets all four variables for each case. The table expects LC_ALL to win over LC_CTYPE, and
    // LC_CTYPE over LANG; it expects LC_MESSAGES to have no effect and an empty value to count as
    // unset.
    ScopedLocale locale(c.lang, c.all, c.ctype, c.messages);
    EXPECT_EQ(netmessage::UserCodePage(), c.oem) << c.lang << " " << (c.ctype ? c.ctype : "-");
    EXPECT_EQ(netmessage::UserAnsiCodePage(), c.ansi) << c.lang << " " << (c.ctype ? c.ctype : "-");
  }
}

}  // namespace

// Sending from the window through the messenger client to Samba's smbd on 127.0.0.1,
// and the log lines of every outcome.
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "CEnv.h"
#include "ConnectionCounter.h"
#include "FakeMessengerPeer.h"
#include "FakeNameServer.h"
#include "NetMessageBufferSend.h"
#include "RegistryStore.h"
#include "SambaServer.h"
#include "SendNetMessage.h"
#include "TJvgExtSpeedButton.h"
#include "TMemo.h"
#include "TestEnv.h"
#include "WirepostFixture.h"
#include "WirepostGlobals.h"

namespace {

// smbd writes what arrived in UTF-8 with each CR LF turned into LF.
std::string AsDelivered(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

class WirepostSmbdTest : public WirepostTest {
 protected:
  // smbd reads messages in the DOS code page of the test's locale (US English: 437).
  void StartServer(bool messaging = true, const std::string& dosCharset = "CP437") {
    server_ = std::make_unique<SambaServer>(testenv::MakeDir("smbd"), messaging, dosCharset);
    if (!server_->Start()) GTEST_SKIP() << "smbd cannot start here: " << server_->Reason();
    SetMessengerPort(server_->Port());
  }
  void Send(const QString& recipient, const std::string& message) {
    form_->Edit2->setText(recipient);
    form_->Memo1->SetText(message);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }
  QStringList IdentityLines(const std::string& recipient) const {
    return {QString::fromStdString("Message from computer   : " + ComputerName()),
            QString::fromStdString("Message from user       : " + UserName()),
            QString::fromStdString("Message to user/computer: " + recipient),
            "Preparing to send message, please wait... this make take up to 1 minute."};
  }
  std::unique_ptr<SambaServer> server_;
};

TEST_F(WirepostSmbdTest, ShortMessageArrivesAndTheLogHoldsFiveLines) {
  StartServer();
  MakeForm();
  form_->Memo2->AddLine("an earlier line");
  Send("localhost", "Hello from Wirepost");
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, "Hello from Wirepost");
  EXPECT_EQ(arrived->to, "localhost");
  EXPECT_EQ(LogLines(), IdentityLines("localhost") + QStringList{"Message successfully sent!"});
}

TEST_F(WirepostSmbdTest, FullLengthMessageWithAccentedLettersArrivesWhole) {
  StartServer();
  MakeForm();
  // 300 characters as the message field counts them, each line break counting two.
  std::string message;
  const std::string line = "Grüße an Jürgen, Åsa und Çelik: Bitte um 12 Uhr in der Kantine! ";
  QString counted;
  while (true) {
    QString next = counted + (counted.isEmpty() ? "" : "\r\n") + QString::fromStdString(line);
    if (next.size() > 300) break;
    counted = next;
  }
  counted += QString(300 - counted.size(), QLatin1Char('x'));
  message = counted.toStdString();
  Send("localhost", message);
  ASSERT_EQ(form_->Memo1->Text(), message);
  ASSERT_EQ(form_->Memo1->TextLength(), 300);
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->text, AsDelivered(message));
  EXPECT_EQ(LogLines().size(), 5);
  EXPECT_EQ(LogLines().last(), "Message successfully sent!");
}

TEST_F(WirepostSmbdTest, EmptyRecipientSendsToTheUserNameAndShowsAnEmptyThirdLine) {
  StartServer();
  MakeForm();
  Send("", "to myself");
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles();
  EXPECT_EQ(arrived->to, UserName());
  EXPECT_EQ(arrived->text, "to myself");
  QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[2], "Message to user/computer: ");
  EXPECT_EQ(lines[4], "Message successfully sent!");
}

TEST_F(WirepostSmbdTest, MessagePlaceholderIsSentAsItIs) {
  StartServer();
  MakeForm();
  // The message placeholder is an ordinary text to the send routine.
  form_->Edit2->setText("localhost");
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->text, "Put your message here");
}

TEST_F(WirepostSmbdTest, RussianUserReachesAColleagueFoundByTheNameServerInCyrillic) {
  SetLocale("ru_RU.UTF-8");
  StartServer(true, "CP866");
  FakeNameServer names;
  // The name as the name server holds it: upper case, in the Cyrillic DOS code page.
  names.Register(netmessage::ToDosCodePage(u"КОЛЛЕГА", "866"), 0x03, in_addr{htonl(INADDR_LOOPBACK)});
  registry::SetString(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer", "127.0.0.1");
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort", names.Port());
  MakeForm();
  const std::string message = "Привет! Совещание в 12:00, комната №5.\r\nЁлки, щука, Юля — всё дошло?";
  Send(QStringLiteral("Коллега"), message);
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer");
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort");
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles() << " log: " << LogLines().join(" | ").toStdString();
  // "—" is not in code page 866: it arrives as "?", as on the platform.
  EXPECT_EQ(arrived->text, AsDelivered("Привет! Совещание в 12:00, комната №5.\r\nЁлки, щука, Юля ? всё дошло?"));
  EXPECT_EQ(arrived->to, "Коллега");
  EXPECT_EQ(LogLines().last(), "Сообщение успешно отправлено!");
}

TEST_F(WirepostSmbdTest, ServerThatTakesNoMessagesGivesTheNotSupportedLine) {
  StartServer(/*messaging=*/false);
  MakeForm();
  Send("localhost", "x");
  EXPECT_EQ(LogLines(), IdentityLines("localhost") + QStringList{"ERROR: This network request is not supported."});
}

TEST_F(WirepostSmbdTest, OverLongRecipientIsRefusedBeforeAnythingIsSent) {
  StartServer();
  MakeForm();
  const std::string recipient(399, 'a');
  form_->Memo2->clear();
  EXPECT_FALSE(SendNetMessage(recipient, "never sent"));
  EXPECT_FALSE(server_->WaitForMessage(ComputerName(), std::chrono::milliseconds(1500)));
  // The third line alone outgrows the pane's 300 characters: the pane is full, and the
  // status line is cut off with the rest.
  EXPECT_EQ(form_->Memo2->TextLength(), 300);
  QStringList lines = LogLines();
  EXPECT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].startsWith("Message to user/computer: aaaa"));
  // 398 bytes pass on to the service, which knows no such name.
  const std::string longest(398, 'a');
  EXPECT_FALSE(SendNetMessage(longest, "x"));
}

// Outcomes that need no server.
TEST_F(WirepostTest, RefusedConnectionUnknownNameAndFailedSendGiveTheirLines) {
  MakeForm();
  struct Case {
    const char* what;
    QString recipient;
    uint16_t port;
    const char* last;
  } cases[] = {
      // No messenger listens there: the name has no messenger to answer for it.
      {"refused connection", "localhost", SambaServer::FreePort(),
       "ERROR: The user name could not be found or is not logged in."},
      // A label longer than DNS allows: the resolver refuses it without asking a name
      // server, so nothing leaves this computer.
      {"unknown name", QString(64, QLatin1Char('x')) + ".invalid", SambaServer::FreePort(),
       "ERROR: The user name could not be found or is not logged in."},
  };
  for (const Case& c : cases) {
    SetMessengerPort(c.port);
    form_->Edit2->setText(c.recipient);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 5) << c.what;
    EXPECT_EQ(lines[2], "Message to user/computer: " + c.recipient) << c.what;
    EXPECT_EQ(lines[4], c.last) << c.what;
  }

  // A folder where the machine's hive belongs is a damaged hive: it reads as empty, and
  // the send goes on with the messenger's defaults (to a name the resolver refuses, so
  // that nothing leaves this computer).
  const std::string hive = registry::HiveFile(registry::Hive::LocalMachine);
  const std::string saved = testenv::ReadFile(hive);
  std::filesystem::remove(hive);
  std::filesystem::create_directory(hive);
  const QString unknown = QString(64, QLatin1Char('x')) + ".invalid";
  form_->Edit2->setText(unknown);
  bool sent = SendNetMessage(unknown.toStdString(), "x");
  std::filesystem::remove(hive);
  testenv::WriteFile(hive, saved);
  EXPECT_FALSE(sent);
  QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[3], "Preparing to send message, please wait... this make take up to 1 minute.");
  EXPECT_EQ(lines[4], "ERROR: The user name could not be found or is not logged in.");
}

TEST_F(WirepostTest, ServerErrorsGiveTheirLinesAndOthersTheirNumber) {
  using Answer = FakeMessengerPeer::Answer;
  struct Case {
    Answer answer;
    const char* last;
  } cases[] = {
      {{-1, false, 1, 5}, "ERROR: You do not have access to the requested function."},
      {{-1, true, 0, 0, 0xC000000D}, "ERROR: One of the passed parameters is invalid."},
      {{-1, false, 1, 53}, "ERROR 53, Unknown error."},
  };
  MakeForm();
  for (const Case& c : cases) {
    FakeMessengerPeer peer(c.answer);
    SetMessengerPort(peer.Port());
    form_->Edit2->setText("localhost");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 5) << c.last;
    EXPECT_EQ(lines[4], c.last);
  }
}

TEST_F(WirepostTest, PaneOnScreenShowsTheFourLinesWhileTheSendWaits) {
  // A peer that takes the session request and holds it: the send blocks the window's
  // thread, and the peer grabs what the window shows on screen meanwhile.
  int port = 0;
  int listener = testenv::ListenOnLoopback(1, &port);
  ASSERT_GE(listener, 0);
  SetMessengerPort(static_cast<uint16_t>(port));
  MakeForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->Memo2->AddLine("an earlier line");
  form_->Edit2->setText("localhost");
  QTest::qWait(50);  // the earlier state is on screen

  const WId window = form_->winId();
  QScreen* screen = form_->screen();
  QImage during;
  std::thread peer([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return;
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char request[256];
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, 20000) > 0 && recv(c, request, sizeof request, 0) > 0) {
      during = screen->grabWindow(window).toImage();
    }
    close(c);  // the session ends unanswered
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  peer.join();
  close(listener);
  ASSERT_FALSE(during.isNull()) << "the peer never saw the session request";

  // After the send the pane holds a fifth line below the four; the four lines' part of
  // the pane must look on screen while waiting as it does after the send.
  ASSERT_EQ(LogLines().size(), 5);
  QTest::qWait(50);
  const QImage after = screen->grabWindow(window).toImage();
  QTextCursor fifth(form_->Memo2->document()->findBlockByNumber(4));
  const int fourLinesHeight = form_->Memo2->cursorRect(fifth).top();
  ASSERT_GT(fourLinesHeight, 20);
  const QRect fourLines(form_->Memo2->viewport()->mapTo(form_.get(), QPoint(0, 0)),
                        QSize(form_->Memo2->viewport()->width(), fourLinesHeight));
  const qreal dpr = during.devicePixelRatio();
  const QRect inImage(fourLines.topLeft() * dpr, fourLines.size() * dpr);
  EXPECT_TRUE(during.copy(inImage) == after.copy(inImage)) << "the pane still showed the previous outcome";
}

TEST_F(WirepostTest, LogTextsAreLoadedInTheLanguageInForce) {
  ConnectionCounter peer;
  SetMessengerPort(peer.Port());
  SetLocale("de_DE.UTF-8");
  MakeForm();
  form_->Edit2->setText("localhost");
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0].toStdString(), "Nachricht von Computer  : " + ComputerName());
  EXPECT_EQ(lines[2], "Nachricht an Empfänger  : localhost");
  EXPECT_EQ(lines[4], "FEHLER: In der Netzwerkhardware ist ein allgemeiner Fehler aufgetreten.");
}

}  // namespace

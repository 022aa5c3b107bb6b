// Sending from the window through the messenger client to Samba's smbd on 127.0.0.1,
// and the log lines of every outcome.
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QWindow>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "CEnv.h"
#include "ConnectionCounter.h"
#include "CountingRelay.h"
#include "FakeMessengerPeer.h"
#include "FakeNameServer.h"
#include "HeldSessionPeer.h"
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
  void StartServer(bool messaging = true, const std::string& dosCharset = "CP437",
                   std::chrono::seconds hold = std::chrono::seconds(0)) {
    server_ = std::make_unique<SambaServer>(testenv::MakeDir("smbd"), messaging, dosCharset, hold);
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
  names.Register(netmessage::ToCodePage(u"КОЛЛЕГА", "866"), 0x03, in_addr{htonl(INADDR_LOOPBACK)});
  registry::SetString(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer", "127.0.0.1");
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort", names.Port());
  MakeForm();
  const std::string message = "Привет! Совещание в 12:00, комната №5.\r\nЁлки, щука, Юля — всё дошло?";
  Send(QStringLiteral("Коллега"), message);
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer");
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort");
  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles() << " log: " << LogLines().join(" | ").toStdString();
  // "—" is not in code page 866: it arrives as "?", as on the platform, and the log
  // says so after the outcome.
  EXPECT_EQ(arrived->text, AsDelivered("Привет! Совещание в 12:00, комната №5.\r\nЁлки, щука, Юля ? всё дошло?"));
  EXPECT_EQ(arrived->to, "Коллега");
  QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[4], "Сообщение успешно отправлено!");
  EXPECT_EQ(lines[5], "ВНИМАНИЕ: Букв нет в кодовой странице получателя (отправлены как \"?\"): 1");
}

TEST_F(WirepostSmbdTest, CodePageFollowsTheCharacterTypeLocaleAndTheTextsTheMessagesLocale) {
  // A Russian user who prefers English program texts, set either way.
  struct Case {
    const char* lang;
    const char* ctype;
    const char* messages;
  } cases[] = {
      {"ru_RU.UTF-8", nullptr, "en_US.UTF-8"},
      {"en_US.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8"},
  };
  const std::string message = "Привет, коллеги! Ёжик, щука, Юля.";
  for (const Case& c : cases) {
    SetLocales(c.lang, c.ctype, c.messages);
    StartServer(true, "CP866");
    if (IsSkipped()) return;
    MakeForm();
    EXPECT_EQ(form_->Button1->text(), "Send") << c.lang;
    Send("localhost", message);
    auto arrived = server_->WaitForMessage(ComputerName());
    ASSERT_TRUE(arrived) << c.lang << ", arrived: " << server_->ArrivedFiles();
    EXPECT_EQ(arrived->text, message) << c.lang;
    EXPECT_EQ(LogLines(), IdentityLines("localhost") + QStringList{"Message successfully sent!"}) << c.lang;
  }
}

TEST_F(WirepostSmbdTest, LettersTheCodePageLacksAreCountedAfterTheOutcomeInEachLanguage) {
  struct Case {
    const char* locale;
    const char* dosCharset;
    const char* message;
    const char* sent;
    const char* success;
    const char* warning;
  } cases[] = {
      {"en_US.UTF-8", "CP437", "Привет, Jane!", "??????, Jane!", "Message successfully sent!",
       "WARNING: Letters the recipient's code page lacks (sent as \"?\"): 6"},
      {"de_DE.UTF-8", "CP850", "Grüße — Ωμέγα", "Grüße ? ?????", "Nachricht erfolgreich gesendet!",
       "WARNUNG: Der Codepage des Empfängers fehlende Buchstaben (als \"?\"): 6"},
      {"ru_RU.UTF-8", "CP866", "Привет — 😀", "Привет ? ?", "Сообщение успешно отправлено!",
       "ВНИМАНИЕ: Букв нет в кодовой странице получателя (отправлены как \"?\"): 2"},
  };
  for (const Case& c : cases) {
    SetLocale(c.locale);
    StartServer(true, c.dosCharset);
    if (IsSkipped()) return;
    MakeForm();
    Send("localhost", c.message);
    auto arrived = server_->WaitForMessage(ComputerName());
    ASSERT_TRUE(arrived) << c.locale << ", arrived: " << server_->ArrivedFiles();
    EXPECT_EQ(arrived->text, c.sent) << c.locale;
    QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 6) << c.locale << ": " << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[4], QString::fromUtf8(c.success)) << c.locale;
    EXPECT_EQ(lines[5], QString::fromUtf8(c.warning)) << c.locale;
  }
}

TEST_F(WirepostSmbdTest, ClicksAndEnterDuringAHeldSessionGiveOneMessageOverOneConnection) {
  // smbd holds each session 5 s before it answers the end of the message.
  StartServer(true, "CP437", std::chrono::seconds(5));
  CountingRelay relay(server_->Port());
  SetMessengerPort(relay.Port());
  MakeForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->Edit2->setText("localhost");
  form_->Memo1->SetText("once");
  form_->Edit2->setFocus();

  // The impatient user: three clicks on "Send" and an Enter in the recipient field,
  // handed to the window as the window system hands them over while the send holds it.
  QWindow* window = form_->windowHandle();
  const QPointF send = form_->Button1->mapTo(form_.get(), form_->Button1->rect().center());
  const QPointF global = form_->mapToGlobal(send);
  std::vector<QEvent*> input;
  for (int i = 0; i < 3; ++i) {
    input.push_back(new QMouseEvent(QEvent::MouseButtonPress, send, send, global, Qt::LeftButton, Qt::LeftButton,
                                    Qt::NoModifier));
    input.push_back(new QMouseEvent(QEvent::MouseButtonRelease, send, send, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier));
  }
  input.push_back(new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
  input.push_back(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
  std::thread user([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (relay.Connections() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (QEvent* e : input) QCoreApplication::postEvent(window, e);
  });
  const auto started = std::chrono::steady_clock::now();
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  user.join();
  QTest::qWait(500);  // anything the window still had to handle runs now
  const auto blocked = std::chrono::steady_clock::now() - started;

  auto arrived = server_->WaitForMessage(ComputerName());
  ASSERT_TRUE(arrived) << "arrived: " << server_->ArrivedFiles() << " log: " << LogLines().join(" | ").toStdString();
  EXPECT_EQ(arrived->text, "once");
  std::this_thread::sleep_for(std::chrono::seconds(1));  // a second message would be written by now
  EXPECT_EQ(server_->ArrivedCount(), 1) << server_->ArrivedFiles();
  EXPECT_EQ(relay.Connections(), 1);
  EXPECT_EQ(LogLines(), IdentityLines("localhost") + QStringList{"Message successfully sent!"});
  // One held session, not four one after the other.
  EXPECT_LT(blocked, std::chrono::seconds(15));
  // The window takes input again, the focus back in the recipient field.
  EXPECT_TRUE(form_->Button1->isEnabled());
  EXPECT_TRUE(form_->Edit2->isEnabled());
  EXPECT_EQ(form_->focusWidget(), form_->Edit2);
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

TEST_F(WirepostTest, RecipientLimitCountsBytesInTheAnsiCodePageOfTheCharacterTypeLocale) {
  // "Ж" is one byte in code page 1251. The name server knows the recipient (the first
  // 15 letters, as NetBIOS names go), so an accepted one reaches the messenger port.
  SetLocales("en_US.UTF-8", "ru_RU.UTF-8", nullptr);
  FakeNameServer names;
  names.Register(netmessage::ToCodePage(std::u16string(15, u'Ж'), "866"), 0x03, in_addr{htonl(INADDR_LOOPBACK)});
  registry::SetString(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer", "127.0.0.1");
  registry::SetDWord(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort", names.Port());
  MakeForm();
  struct Case {
    int letters;
    int connections;
  } cases[] = {{398, 1}, {399, 0}, {200, 1}};
  for (const Case& c : cases) {
    ConnectionCounter peer;
    SetMessengerPort(peer.Port());
    const int asked = names.Requests();
    const QString recipient(c.letters, QChar(0x0416));
    EXPECT_FALSE(SendNetMessage(recipient.toStdString(), "x")) << c.letters;  // the peer ends the session
    EXPECT_EQ(peer.Count(), c.connections) << c.letters;
    EXPECT_EQ(names.Requests() > asked, c.connections > 0) << c.letters;
    EXPECT_TRUE(LogLines()[2].startsWith("Message to user/computer: ЖЖЖ")) << c.letters;
  }
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServer");
  registry::DeleteValue(registry::Hive::LocalMachine, netmessage::kSettingsKey, "NameServerPort");
  // The refusal itself reads as the parameter error, when the pane has room for it.
  form_->Memo2->SetMaxLength(0);
  EXPECT_FALSE(SendNetMessage(QString(399, QChar(0x0416)).toStdString(), "x"));
  EXPECT_EQ(LogLines().last(), "ERROR: One of the passed parameters is invalid.");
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
  HeldSessionPeer peer;
  SetMessengerPort(peer.Port());
  MakeForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->Memo2->AddLine("an earlier line");
  form_->Edit2->setText("localhost");
  QTest::qWait(50);  // the earlier state is on screen

  const WId window = form_->winId();
  QScreen* screen = form_->screen();
  QImage during;
  peer.ServeOne([&] { during = screen->grabWindow(window).toImage(); });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  peer.Join();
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

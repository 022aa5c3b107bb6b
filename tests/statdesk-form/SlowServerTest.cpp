// The two roads against servers that trickle or refuse, on the real window: each road
// ends with its box within its bound, and the status of a size reply decides the box.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "ScriptedServer.h"
#include "TStatdeskMainForm.h"

namespace {

std::string Granted() {
  MESSAGE_BLOCK block{};
  return ScriptedServer::Reply(FETCHKIT_ACCESS_REQUEST, block);
}

std::string SizeReply(uint8_t status, const std::string& name, const std::string& reason = {}) {
  MESSAGE_BLOCK block{};
  block.Status = status;
  std::memcpy(block.DBFileName, name.data(), std::min(name.size(), sizeof block.DBFileName - 1));
  std::memcpy(block.DenialReason, reason.data(), std::min(reason.size(), sizeof block.DenialReason - 1));
  block.DBFileSize = name.empty() ? 0 : 4096;
  block.DBFileSize2 = block.DBFileSize;
  return ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, block);
}

std::string MonthText(const SYSTEMTIME& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u", unsigned{d.wYear}, unsigned{d.wMonth});
  return text;
}

// Runs the road and checks that it ended with the box for a reply that did not come,
// after the 30-s deadline and within 40 s.
void ExpectReplyBoxInTime(const std::vector<SeenBox>& seen, const std::function<void()>& road) {
  QElapsedTimer took;
  took.start();
  road();
  const double seconds = took.elapsed() / 1000.0;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, "Connection Error!");
  EXPECT_EQ(seen[0].Message.rfind("Can't receive information from Tallivex on 127.0.0.1!", 0), 0u);
  EXPECT_GE(seconds, 29.5);
  EXPECT_LT(seconds, 40.0);
}

}  // namespace

// With the real time-outs, the connect road against a server that trickles its reply to
// the access request (one byte every 200 ms) ends with its error box within 40 s of the
// click.
TEST_F(MainWindowTest, ConnectRoadAgainstATricklingServerEndsInTime) {
  ScriptedServer scripted({{Granted(), false, 0, 1, 200}});
  OpenForm();
  ExpectReplyBoxInTime(boxes_->Seen, [&] { Connect("127.0.0.1", std::to_string(scripted.Port())); });
  EXPECT_TRUE(form_->sbConnect->isEnabled());
}

// The calendar road against a server that trickles its size reply: the error box within
// 40 s, and the month loaded before stays.
TEST_F(MainWindowTest, CalendarRoadAgainstATricklingSizeReplyEndsInTime) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 30, 3);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  ScriptedServer scripted({{SizeReply(0, "Tallivex-2000-01.db"), false, 0, 1, 200}});
  form_->TCPClient.Port = scripted.Port();
  ExpectReplyBoxInTime(boxes_->Seen, [&] {
    QTest::mouseClick(form_->deStaticticsDBDateEdit->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")),
                      Qt::LeftButton);
    QApplication::processEvents();
  });
  EXPECT_EQ(form_->CalendarDate().wMonth, now.wMonth);
  EXPECT_TRUE(form_->deStaticticsDBDateEdit->isEnabled());
}

// The status of the size reply on the connect road: a denial shows the "Access Denied!"
// box with the server's reason; a file the server could not read, no file, and an empty
// name each say so; a name that leaves no room for ".1" within 255 bytes is refused
// before any download. Nothing is fetched in any case.
TEST_F(MainWindowTest, SizeReplyStatusDecidesTheRoadsBox) {
  const std::string month = MonthText(Now());
  const std::string tooLong = std::string(250, 'm') + ".mdb";  // 254 bytes, 256 with ".1"
  struct Case {
    const char* name;
    std::string reply;
    std::string caption;
    std::string message;  // the message, or a part of it for connection errors
  } cases[] = {
      {"denied", SizeReply(8, "", "Not during the audit. "), "Access Denied!",
       "You can't receive information from the Tallivex on 127.0.0.1! Reason: Not during the audit. Please, ask your "
       "system administrator about your access rights then try again!"},
      {"unreadable", SizeReply(3, ""), "Connection Error!",
       "The server could not read its database for " + month + "."},
      {"no file", SizeReply(2, ""), "Connection Error!", "The server has no database for " + month + "."},
      {"empty name", SizeReply(0, ""), "Connection Error!", "The server has no database for " + month + "."},
      {"name too long", SizeReply(0, tooLong), "Connection Error!",
       "is too long for a local copy: with \".1\" it has 256 bytes, more than the 255 a file name may have."},
  };
  OpenForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->Seen.clear();
    // A third turn that a download would take: it must stay unused.
    ScriptedServer scripted({{Granted()}, {c.reply}, {"", true}});
    Connect("127.0.0.1", std::to_string(scripted.Port()));
    ASSERT_EQ(boxes_->Seen.size(), 1u);
    EXPECT_EQ(boxes_->Seen[0].Caption, c.caption);
    if (c.caption == "Access Denied!")
      EXPECT_EQ(boxes_->Seen[0].Message, c.message);
    else
      EXPECT_NE(boxes_->Seen[0].Message.find(c.message), std::string::npos) << boxes_->Seen[0].Message;
    EXPECT_TRUE(LocalCopies().empty());
    EXPECT_TRUE(form_->sbConnect->isEnabled());
    EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  }
}

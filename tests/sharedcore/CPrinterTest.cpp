// Printers from CUPS: against a real scheduler (cupsd) started on a free loopback port
// with a configuration folder of its own and queues made with lpadmin, and against a
// stand-in for what a real scheduler cannot be made to do (never answer, answer a byte
// at a time). Without a scheduler there are no printers, and that is not an error.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPrinter.h"
#include "CupsScheduler.h"
#include "Exception.h"
#include "ProcessStarter.h"
#include "TestEnv.h"

namespace {

const char kColourPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "COLOUR.PPD"
*Manufacturer: "Tallivex"
*Product: "(Colour Test)"
*ModelName: "Tallivex Colour Test"
*ShortNickName: "Tallivex Colour Test"
*NickName: "Tallivex Colour Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

using cupstest::RealScheduler;
using cupstest::ScopedServer;

}  // namespace

TEST(CPrinterTest, TheQueuesOfARealScheduler) {
  if (!cupstest::Installed())
    GTEST_SKIP() << "cupsd and lpadmin (Debian cups-daemon, cups-client) are not installed";
  RealScheduler cups;
  ASSERT_TRUE(cups.Up());
  testenv::WriteFile(cups.Folder() + "/colour.ppd", kColourPpd);
  // The device addresses point at a port where nothing listens: no job is ever sent.
  // A scheduler counts a queue that forwards to "/printers/" of another as remote.
  ASSERT_TRUE(cups.Admin({"-p", "Office_Laser", "-E", "-v", "ipp://127.0.0.1:9/ipp/print/laser", "-o",
                          "printer-is-shared=true"}));
  ASSERT_TRUE(cups.Admin({"-d", "Office_Laser"}));
  ASSERT_TRUE(cups.Admin({"-p", "Colour_Ink", "-E", "-v", "ipp://127.0.0.1:9/ipp/print/ink", "-P",
                          cups.Folder() + "/colour.ppd"}));
  ASSERT_TRUE(cups.Admin({"-p", "Stopped_One", "-E", "-v", "ipp://127.0.0.1:9/ipp/print/stopped"}));
  ASSERT_TRUE(cups.Admin({"Stopped_One"}, "/usr/sbin/cupsdisable"));
  ASSERT_TRUE(cups.Admin({"-p", "Rejecting_One", "-E", "-v", "ipp://127.0.0.1:9/ipp/print/rejecting"}));
  ASSERT_TRUE(cups.Admin({"Rejecting_One"}, "/usr/sbin/cupsreject"));
  ASSERT_TRUE(cups.Admin({"-p", "B\xC3\xBCro_Drucker", "-E", "-v", "ipp://127.0.0.1:9/ipp/print/buero"}));
  ASSERT_TRUE(cups.Admin({"-p", "Office_Laser", "-c", "Team_Class"}));  // a class: not a printer
  // A queue that forwards to another print server's queue: a connected printer.
  ASSERT_TRUE(cups.Admin({"-p", "Remote_Queue", "-E", "-v", "ipp://127.0.0.1:9/printers/Remote_Queue"}));

  ScopedServer server(cups.Host());
  const int before = cups.Questions();
  CPrinter printers;
  ASSERT_TRUE(printers.Answered());
  struct Expected {
    const char* name;
    const char* port;
    int available;
    int colour;
  } expected[] = {
      {"B\xC3\xBCro_Drucker", "ipp://127.0.0.1:9/ipp/print/buero", 1, 0},
      {"Colour_Ink", "ipp://127.0.0.1:9/ipp/print/ink", 1, 1},
      {"Office_Laser", "ipp://127.0.0.1:9/ipp/print/laser", 1, 0},
      {"Rejecting_One", "ipp://127.0.0.1:9/ipp/print/rejecting", 0, 0},
      {"Stopped_One", "ipp://127.0.0.1:9/ipp/print/stopped", 0, 0},
  };
  ASSERT_EQ(printers.Count, 5);
  for (int i = 0; i < 5; ++i) {
    const PrinterRecord& p = printers[i];
    EXPECT_EQ(p.Name, expected[i].name);
    EXPECT_EQ(p.PortName, expected[i].port) << p.Name;
    EXPECT_EQ(p.Available, expected[i].available) << p.Name;
    EXPECT_EQ(p.ColorPrinter, expected[i].colour) << p.Name;
    EXPECT_EQ(p.EMFPrinter, 0);
    // The queues' own flag is on, but this server shares nothing.
    EXPECT_EQ(p.ShareName, "") << p.Name;
  }
  EXPECT_EQ(printers[1].DriverName, "Tallivex Colour Test");

  printers.GetConnectedPrinters();
  ASSERT_EQ(printers.Count, 1);
  EXPECT_EQ(printers[0].Name, "Remote_Queue");
  EXPECT_EQ(printers[0].PortName, "ipp://127.0.0.1:9/printers/Remote_Queue");
  EXPECT_EQ(printers[0].Available, 1);
  // One question for both lists.
  for (int i = 0; i < 40 && cups.Questions() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(cups.Questions(), before + 1);
}

namespace {

// A scheduler stand-in that accepts and then never answers, or answers one byte at a
// time for ever.
class StuckScheduler {
 public:
  explicit StuckScheduler(bool trickle) : trickle_(trickle) {
    listener_ = testenv::ListenOnLoopback(8, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StuckScheduler() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) close(fd);
    close(listener_);
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nX-Padding: ";
    size_t sent = 0;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) clients_.push_back(fd);
      }
      if (!trickle_) continue;
      for (int fd : clients_) {
        char c = sent < answer.size() ? answer[sent] : 'x';
        send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      ++sent;
    }
  }
  bool trickle_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> clients_;
  std::thread thread_;
};

}  // namespace

TEST(CPrinterTest, ASchedulerThatDoesNotAnswerInTimeFailsTheQuestionWithinItsBound) {
  for (bool trickle : {false, true}) {
    StuckScheduler scheduler(trickle);
    ScopedServer server(scheduler.Host());
    auto start = std::chrono::steady_clock::now();
    CPrinter printers;
    EXPECT_FALSE(printers.Answered()) << trickle;
    EXPECT_EQ(printers.Count, 0);
    EXPECT_THROW(printers.GetConnectedPrinters(), Exception);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 2.5) << trickle;
    EXPECT_LT(seconds, 4.5) << trickle;
  }
}

TEST(CPrinterTest, NoSchedulerMeansNoPrinters) {
  // Port 9 on loopback: nothing listens there.
  ScopedServer server("127.0.0.1:9");
  CPrinter printers;
  EXPECT_TRUE(printers.Answered());
  EXPECT_EQ(printers.Count, 0);
  EXPECT_TRUE(printers.Printers.empty());
  printers.GetConnectedPrinters();
  EXPECT_EQ(printers.Count, 0);
}

namespace {

// A password asked for would be a prompt on the terminal in the programs. One wrong
// guess, then none, so that a scheduler that asks again is not asked for ever.
int g_passwordsAsked = 0;
const char* GuessOnce(const char*, http_t*, const char*, const char*, void*) {
  return ++g_passwordsAsked == 1 ? "guess" : nullptr;
}

// Asks for the printers with a password callback of the test's own in place; the
// seconds the question took.
double AskWithAGuessingCallback(std::unique_ptr<CPrinter>& printers) {
  g_passwordsAsked = 0;
  cupsSetPasswordCB2(GuessOnce, nullptr);
  auto start = std::chrono::steady_clock::now();
  printers = std::make_unique<CPrinter>();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cupsSetPasswordCB2(nullptr, nullptr);
  return seconds;
}

// Answers every connection, once its request has come in, with fixed bytes and closes it.
class AnsweringScheduler {
 public:
  explicit AnsweringScheduler(std::string answer) : answer_(std::move(answer)) {
    listener_ = testenv::ListenOnLoopback(8, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringScheduler() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      for (int i = 0; i < 40 && request.find("\r\n\r\n") == std::string::npos; ++i) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      close(fd);
    }
  }
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(CPrinterTest, ASchedulerThatWantsAPasswordFailsTheQuestionAtOnceWithoutAsking) {
  if (!cupstest::Installed()) GTEST_SKIP() << "cupsd and lpadmin (Debian cups-daemon, cups-client) are not installed";
  using Policy = RealScheduler::Policy;
  for (Policy policy : {Policy::WantsPassword, Policy::Open}) {
    const bool wantsPassword = policy == Policy::WantsPassword;
    SCOPED_TRACE(wantsPassword ? "wants a password" : "open, without queues");
    RealScheduler cups(policy);
    ASSERT_TRUE(cups.Up());
    ScopedServer server(cups.Host());
    std::unique_ptr<CPrinter> printers;
    double seconds = AskWithAGuessingCallback(printers);
    EXPECT_EQ(g_passwordsAsked, 0);
    EXPECT_EQ(printers->Answered(), !wantsPassword);
    EXPECT_EQ(printers->Count, 0);
    if (wantsPassword)
      EXPECT_THROW(printers->GetConnectedPrinters(), Exception);
    else
      EXPECT_NO_THROW(printers->GetConnectedPrinters());
    // Well within the 3-second bound of the question.
    EXPECT_LT(seconds, 2.5);
  }
}

TEST(CPrinterTest, AnAnswerThatRefusesTheQuestionFailsIt) {
  // An IPP answer: version 2.0, the status, request id 1, no attributes.
  auto ipp = [](uint16_t status) {
    std::string body = {2, 0, static_cast<char>(status >> 8), static_cast<char>(status & 0xff), 0, 0, 0, 1, 3};
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string answer;
    bool answered;
  } cases[] = {
      {"forbidden", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false},
      {"a password wanted, no way given", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       false},
      {"an internal error", ipp(IPP_STATUS_ERROR_INTERNAL), false},
      {"not authorized", ipp(IPP_STATUS_ERROR_NOT_AUTHORIZED), false},
      {"no printers", ipp(IPP_STATUS_ERROR_NOT_FOUND), true},
      {"an empty list", ipp(IPP_STATUS_OK), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringScheduler scheduler(c.answer);
    ScopedServer server(scheduler.Host());
    std::unique_ptr<CPrinter> printers;
    double seconds = AskWithAGuessingCallback(printers);
    EXPECT_EQ(g_passwordsAsked, 0);
    EXPECT_EQ(printers->Answered(), c.answered);
    EXPECT_EQ(printers->Count, 0);
    EXPECT_LT(seconds, 2.5);
  }
}

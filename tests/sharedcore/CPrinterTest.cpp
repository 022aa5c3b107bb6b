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
#include <string>
#include <thread>
#include <vector>

#include "CPrinter.h"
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

// Points libcups at a server for one scope.
class ScopedServer {
 public:
  explicit ScopedServer(const std::string& server) { cupsSetServer(server.c_str()); }
  ~ScopedServer() { cupsSetServer(nullptr); }
};

int FreePort() {
  int port = 0;
  int fd = testenv::ListenOnLoopback(1, &port);
  close(fd);
  return port;
}

bool Run(const std::string& program, const std::vector<std::string>& args) {
  return ProcessStarter::Wait(ProcessStarter::Start(program, args), 30000) == 0;
}

// A real cupsd with its own configuration, state and logs in a private folder.
class RealScheduler {
 public:
  RealScheduler() {
    folder_ = testenv::MakeDir("cups");
    for (const char* d : {"/spool", "/cache", "/state", "/log"}) testenv::MakeDir("cups" + std::string(d));
    port_ = FreePort();
    host_ = "127.0.0.1:" + std::to_string(port_);
    testenv::WriteFile(folder_ + "/cupsd.conf",
                       "Listen " + host_ + "\nLogLevel warn\nAccessLogLevel all\nBrowsing Off\nWebInterface No\n"
                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // The scheduler refuses to run its helpers as root.
    std::string user = "lp", group = "lp", system = "root";
    if (geteuid() != 0) {
      passwd* pw = getpwuid(geteuid());
      user = pw ? pw->pw_name : "nobody";
      group = system = user;
    }
    const std::string root = testenv::Root();
    testenv::WriteFile(folder_ + "/cups-files.conf",
                       "ServerRoot " + folder_ + "\nRequestRoot " + root + "/cups/spool\nCacheDir " + root +
                           "/cups/cache\nStateDir " + root + "/cups/state\nServerBin /usr/lib/cups\n"
                           "DataDir /usr/share/cups\nAccessLog " + folder_ + "/access_log\nErrorLog " + folder_ +
                           "/error_log\nPageLog " + folder_ + "/page_log\nUser " + user + "\nGroup " + group +
                           "\nSystemGroup " + system + "\n");
    testenv::WriteFile(folder_ + "/colour.ppd", kColourPpd);
    pid_ = ProcessStarter::Start("/usr/sbin/cupsd",
                                 {"-f", "-c", folder_ + "/cupsd.conf", "-s", folder_ + "/cups-files.conf"});
    for (int i = 0; i < 200 && !Up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~RealScheduler() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      ProcessStarter::Wait(pid_, 10000);
    }
  }
  bool Up() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }
  bool Admin(std::vector<std::string> args, const char* program = "/usr/sbin/lpadmin") const {
    args.insert(args.begin(), {"-h", host_});
    return Run(program, args);
  }
  int Questions() const {
    std::string log = testenv::ReadFile(folder_ + "/access_log");
    int n = 0;
    for (size_t at = log.find("CUPS-Get-Printers"); at != std::string::npos; at = log.find("CUPS-Get-Printers", at + 1))
      ++n;
    return n;
  }
  const std::string& Host() const { return host_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_, host_;
  int port_ = 0;
  int pid_ = -1;
};

}  // namespace

TEST(CPrinterTest, TheQueuesOfARealScheduler) {
  if (access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/sbin/lpadmin", X_OK) != 0)
    GTEST_SKIP() << "cupsd and lpadmin (Debian cups-daemon, cups-client) are not installed";
  RealScheduler cups;
  ASSERT_TRUE(cups.Up());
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

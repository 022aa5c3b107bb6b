// Printers from CUPS, against a small scheduler stand-in on 127.0.0.1 that answers
// CUPS-Get-Printers; without a scheduler there are none, and that is not an error.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ipp.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CPrinter.h"

namespace {

struct FakeQueue {
  const char* name;
  int type;
  int state;
  bool accepting;
  bool shared;
  const char* uri;
  const char* model;
};

ssize_t AppendIo(void* ctx, ipp_uchar_t* buf, size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(buf), n);
  return static_cast<ssize_t>(n);
}

// Answers every IPP request with the queues given; one connection at a time.
class FakeScheduler {
 public:
  explicit FakeScheduler(std::vector<FakeQueue> queues) : queues_(std::move(queues)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeScheduler() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      HandleConnection(fd);
      close(fd);
    }
  }

  // Reads one request (headers, then a body of Content-Length or chunks) and answers it.
  void HandleConnection(int fd) {
    std::string in;
    char buf[4096];
    size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    std::string headers = in.substr(0, headerEnd);
    std::string body = in.substr(headerEnd + 4);
    std::string lower = headers;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("expect: 100-continue") != std::string::npos) {
      const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
      send(fd, cont, sizeof cont - 1, MSG_NOSIGNAL);
    }
    if (lower.find("transfer-encoding: chunked") != std::string::npos) {
      while (body.find("\r\n0\r\n\r\n") == std::string::npos && body.rfind("0\r\n\r\n", 0) != 0) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        body.append(buf, static_cast<size_t>(n));
      }
    } else if (size_t cl = lower.find("content-length:"); cl != std::string::npos) {
      size_t want = std::stoul(lower.substr(cl + 15));
      while (body.size() < want) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        body.append(buf, static_cast<size_t>(n));
      }
    }
    if (body.size() >= 8 && body.find("\r\n") < 8) body = body.substr(body.find("\r\n") + 2);  // first chunk size
    int requestId = body.size() >= 8 ? (static_cast<unsigned char>(body[4]) << 24 | static_cast<unsigned char>(body[5]) << 16 |
                                        static_cast<unsigned char>(body[6]) << 8 | static_cast<unsigned char>(body[7]))
                                     : 1;
    ++requests_;
    std::string answer = Answer(requestId);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(answer.size()) + "\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  }

  std::string Answer(int requestId) {
    ipp_t* r = ippNew();
    ippSetVersion(r, 2, 0);
    ippSetStatusCode(r, IPP_STATUS_OK);
    ippSetRequestId(r, requestId);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
    bool first = true;
    for (const FakeQueue& q : queues_) {
      if (!first) ippAddSeparator(r);
      first = false;
      ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, q.name);
      ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", q.type);
      ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", q.state);
      ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-accepting-jobs", q.accepting);
      ippAddBoolean(r, IPP_TAG_PRINTER, "printer-is-shared", q.shared);
      ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_URI, (q.type & CUPS_PRINTER_REMOTE) ? "printer-uri-supported" : "device-uri",
                   nullptr, q.uri);
      ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, q.model);
    }
    std::string out;
    ippSetState(r, IPP_STATE_IDLE);
    ippWriteIO(&out, AppendIo, 1, nullptr, r);
    ippDelete(r);
    return out;
  }

  std::vector<FakeQueue> queues_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Points libcups at a server for one scope.
class ScopedServer {
 public:
  explicit ScopedServer(const std::string& server) { cupsSetServer(server.c_str()); }
  ~ScopedServer() { cupsSetServer(nullptr); }
};

}  // namespace

TEST(CPrinterTest, LocalQueuesAtConstructionThenConnectedOnes) {
  FakeScheduler scheduler({
      {"Office_Laser", CUPS_PRINTER_BW, IPP_PSTATE_IDLE, true, true, "socket://10.0.0.5:9100", "HP LaserJet 4250"},
      {"Colour_Ink", CUPS_PRINTER_COLOR, IPP_PSTATE_STOPPED, true, false, "usb://Epson/Stylus", "Epson Stylus"},
      {"Remote_Queue", CUPS_PRINTER_REMOTE | CUPS_PRINTER_COLOR, IPP_PSTATE_PROCESSING, false, false,
       "ipp://printhost:631/printers/Remote_Queue", "Local Raw Printer"},
  });
  ScopedServer server("127.0.0.1:" + std::to_string(scheduler.Port()));

  CPrinter printers;
  ASSERT_EQ(printers.Count, 2);
  const PrinterRecord& laser = printers[0];
  EXPECT_EQ(laser.Name, "Office_Laser");
  EXPECT_EQ(laser.ShareName, "Office_Laser");
  EXPECT_EQ(laser.PortName, "socket://10.0.0.5:9100");
  EXPECT_EQ(laser.DriverName, "HP LaserJet 4250");
  EXPECT_EQ(laser.Available, 1);
  EXPECT_EQ(laser.ColorPrinter, 0);
  EXPECT_EQ(laser.EMFPrinter, 0);
  const PrinterRecord& ink = printers[1];
  EXPECT_EQ(ink.ShareName, "");
  EXPECT_EQ(ink.Available, 0);  // stopped
  EXPECT_EQ(ink.ColorPrinter, 1);

  printers.GetConnectedPrinters();
  ASSERT_EQ(printers.Count, 1);
  EXPECT_EQ(printers[0].Name, "Remote_Queue");
  EXPECT_EQ(printers[0].PortName, "ipp://printhost:631/printers/Remote_Queue");
  EXPECT_EQ(printers[0].Available, 0);  // not accepting jobs
  EXPECT_EQ(printers[0].ColorPrinter, 1);
  EXPECT_EQ(scheduler.Requests(), 2);
}

TEST(CPrinterTest, NoSchedulerMeansNoPrinters) {
  // Port 9 on loopback: nothing listens there.
  ScopedServer server("127.0.0.1:9");
  CPrinter printers;
  EXPECT_EQ(printers.Count, 0);
  EXPECT_TRUE(printers.Printers.empty());
  printers.GetConnectedPrinters();
  EXPECT_EQ(printers.Count, 0);
}

// A real CUPS scheduler (cupsd) for tests: started on a free loopback port with a
// configuration, state and logs of its own in a private folder, under one of a few
// policies for the printer question (CUPS-Get-Printers). (A scheduler lets every
// question from the loopback address through its address rules: it cannot be made to
// forbid one.)
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessStarter.h"
#include "TestEnv.h"

namespace cupstest {

// Points libcups at a server for one scope.
class ScopedServer {
 public:
  explicit ScopedServer(const std::string& server) { cupsSetServer(server.c_str()); }
  ~ScopedServer() { cupsSetServer(nullptr); }
};

inline int FreePort() {
  int port = 0;
  int fd = testenv::ListenOnLoopback(1, &port);
  close(fd);
  return port;
}

inline bool Run(const std::string& program, const std::vector<std::string>& args) {
  return ProcessStarter::Wait(ProcessStarter::Start(program, args), 30000) == 0;
}

inline bool Installed() { return access("/usr/sbin/cupsd", X_OK) == 0 && access("/usr/sbin/lpadmin", X_OK) == 0; }

class RealScheduler {
 public:
  enum class Policy {
    Open,          // everybody may ask and administer
    WantsPassword, // the printer question wants Basic authentication
  };

  explicit RealScheduler(Policy policy = Policy::Open) {
    folder_ = testenv::MakeDir("cups");
    port_ = FreePort();
    host_ = "127.0.0.1:" + std::to_string(port_);
    std::string question;
    if (policy == Policy::WantsPassword)
      question = "  <Limit CUPS-Get-Printers>\n    AuthType Basic\n    Require valid-user\n    Order deny,allow\n"
                 "  </Limit>\n";
    testenv::WriteFile(folder_ + "/cupsd.conf",
                       "Listen " + host_ + "\nLogLevel warn\nAccessLogLevel all\nBrowsing Off\nWebInterface No\n"
                       "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n" + question + "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // The scheduler refuses to run its helpers as root.
    std::string user = "lp", group = "lp", system = "root";
    if (geteuid() != 0) {
      passwd* pw = getpwuid(geteuid());
      user = pw ? pw->pw_name : "nobody";
      group = system = user;
    }
    for (const char* d : {"/spool", "/cache", "/state"}) std::filesystem::create_directories(folder_ + d);
    testenv::WriteFile(folder_ + "/cups-files.conf",
                       "ServerRoot " + folder_ + "\nRequestRoot " + folder_ + "/spool\nCacheDir " + folder_ +
                           "/cache\nStateDir " + folder_ + "/state\nServerBin /usr/lib/cups\n"
                           "DataDir /usr/share/cups\nAccessLog " + folder_ + "/access_log\nErrorLog " + folder_ +
                           "/error_log\nPageLog " + folder_ + "/page_log\nUser " + user + "\nGroup " + group +
                           "\nSystemGroup " + system + "\n");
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
  RealScheduler(const RealScheduler&) = delete;
  RealScheduler& operator=(const RealScheduler&) = delete;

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
  // How many printer questions the scheduler has logged.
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

}  // namespace cupstest

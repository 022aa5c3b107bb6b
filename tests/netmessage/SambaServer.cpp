#include "SambaServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* FindSmbd() {
  for (const char* path : {"/usr/sbin/smbd", "/usr/local/sbin/smbd", "/sbin/smbd"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

bool PortAccepts(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string UserName() {
  passwd* pw = getpwuid(geteuid());
  return pw && pw->pw_name ? pw->pw_name : "nobody";
}

}  // namespace

SambaServer::SambaServer(std::string folder, bool messaging, std::string dosCharset, std::chrono::seconds hold)
    : folder_(std::move(folder)), messaging_(messaging), dosCharset_(std::move(dosCharset)), hold_(hold) {}

SambaServer::~SambaServer() { Stop(); }

uint16_t SambaServer::FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool SambaServer::Start() {
  const char* smbd = FindSmbd();
  if (!smbd) {
    reason_ = "smbd is not installed (Debian package samba)";
    return false;
  }
  for (const char* sub : {"lock", "state", "cache", "pid", "private", "ncalrpc", "inbox"}) {
    fs::create_directories(fs::path(folder_) / sub);
  }
  // smbd may run the message command as the guest account: let it write the inbox.
  chmod((folder_ + "/inbox").c_str(), 01777);
  port_ = FreePort();
  const std::string conf = folder_ + "/smb.conf";
  {
    std::ofstream out(conf);
    out << "[global]\n"
        << "smb ports = " << port_ << "\n"
        << "interfaces = lo\n"
        << "bind interfaces only = yes\n"
        << "disable netbios = yes\n"
        // The messaging commands belong to SMB1; without it smbd wants a negotiation first.
        << "server min protocol = NT1\n"
        << "lock directory = " << folder_ << "/lock\n"
        << "state directory = " << folder_ << "/state\n"
        << "cache directory = " << folder_ << "/cache\n"
        << "pid directory = " << folder_ << "/pid\n"
        << "private dir = " << folder_ << "/private\n"
        << "ncalrpc dir = " << folder_ << "/ncalrpc\n"
        << "log file = " << folder_ << "/log.smbd\n"
        << "log level = 3\n"
        // The message command runs as the guest account: this test's own user, so that it
        // reaches the test's private folder.
        << "guest account = " << UserName() << "\n";
    if (!dosCharset_.empty()) out << "dos charset = " << dosCharset_ << "\n";
    if (messaging_) {
      // Samba fills %t with the time, not the recipient, so each file is named after the
      // sender and smbd's own temporary file; the recipient is read from smbd's log. The
      // text is written under a temporary name and renamed, so a reader never sees half.
      const std::string inbox = folder_ + "/inbox/";
      // smbd runs the command itself, split into words, and waits for it before it
      // answers the end of the message: a sleep inside holds the session.
      out << "message command = /bin/sh -c '";
      if (hold_.count() > 0) out << "/bin/sleep " << hold_.count() << "; ";
      out << "f=$(/usr/bin/basename %s); /bin/cat %s > " << inbox
          << ".part-$f; /bin/mv " << inbox << ".part-$f " << inbox << "msg-%f-$f.txt; /bin/rm %s' &\n";
    }
  }

  pid_t pid = fork();
  if (pid < 0) {
    reason_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    // Its own process group, so that Stop() ends smbd and the children it forks.
    setpgid(0, 0);
    std::string log = folder_ + "/smbd.out";
    FILE* f = freopen(log.c_str(), "w", stdout);
    (void)f;
    dup2(fileno(stdout), STDERR_FILENO);
    execl(smbd, smbd, "--foreground", "--no-process-group", "-s", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  pid_ = pid;

  // Up to 20 seconds for the port to accept.
  for (int i = 0; i < 400; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      reason_ = "smbd ended at start: " + ReadAll(folder_ + "/smbd.out");
      return false;
    }
    if (PortAccepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reason_ = "smbd did not accept connections on port " + std::to_string(port_);
  Stop();
  return false;
}

void SambaServer::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      kill(-pid_, SIGKILL);  // children still in the group
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::optional<SambaServer::Message> SambaServer::WaitForMessage(const std::string& from,
                                                                std::chrono::milliseconds bound) const {
  const fs::path inbox = fs::path(folder_) / "inbox";
  const std::string prefix = "msg-" + from + "-";
  auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inbox, ec)) {
      std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      Message m;
      m.text = ReadAll(e.path());
      // smbd logs "SMBsendstrt (from FROM to TO)" at log level 3.
      std::string log = ReadAll(fs::path(folder_) / "log.smbd");
      const std::string marker = "SMBsendstrt (from " + from + " to ";
      size_t at = log.rfind(marker);
      if (at != std::string::npos) {
        size_t begin = at + marker.size();
        size_t close = log.find(")\n", begin);
        if (close != std::string::npos) m.to = log.substr(begin, close - begin);
      }
      return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

int SambaServer::ArrivedCount() const {
  int count = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(folder_) / "inbox", ec))
    if (e.path().filename().string().rfind("msg-", 0) == 0) ++count;
  return count;
}

std::string SambaServer::ArrivedFiles() const {
  std::string names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(folder_) / "inbox", ec)) names += e.path().filename().string() + " ";
  return names;
}

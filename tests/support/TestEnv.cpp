/*
 * Implements the shared test helpers: a per-process root folder that the test main fills in
 * through RootStorage, folders derived from build-time source and binary paths, a loopback
 * listener on a kernel-chosen port, and whole-file reading and writing. Root() is empty until the
 * main sets it, so MakeDir relies on that having happened first.
 */
#include "TestEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testenv {

std::string& RootStorage() {
  // A function-local static exists before its first use and keeps the value the test main
  // assigned.
  static std::string root;
  return root;
}

const std::string& Root() { return RootStorage(); }

std::string MakeDir(const std::string& hint) {
  // The counter keeps repeated hints distinct, for example "db" gives db-1, then db-2.
  static int counter = 0;
  std::string path = Root() + "/" + hint + "-" + std::to_string(++counter);
  fs::create_directories(path);
  return path;
}

std::string SourceDir() { return TALLIVEX_SOURCE_DIR; }

std::string BinDir() { return TALLIVEX_BIN_DIR; }

std::string ScreenshotDir() {
  // Sits beside the bin folder: build/bin gives build/screenshots.
  fs::path dir = fs::path(BinDir()).parent_path() / "screenshots";
  fs::create_directories(dir);
  return dir.string();
}

std::string FixturesDir() {
  fs::path dir = fs::path(SourceDir()) / ".." / "shared" / "fixtures" / "jet";
  std::error_code ec;
  // The error_code overload makes a missing or unreadable folder yield "" instead of throwing.
  if (!fs::is_directory(dir, ec)) return {};
  return fs::weakly_canonical(dir).string();
}

int ListenOnLoopback(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 from the zeroed address lets the kernel choose; getsockname reads the chosen port back
  // into addr.
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The socket is closed before throwing, so a failed attempt leaves no descriptor open.
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << data;
  // The flush result is checked so that a failed write throws instead of passing silently.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace testenv

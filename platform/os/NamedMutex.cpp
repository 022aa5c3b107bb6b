#include "NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string RuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  std::string run = "/run/user/" + std::to_string(getuid());
  if (access(run.c_str(), W_OK) == 0) return run;
  const char* home = std::getenv("HOME");
  std::string cache = std::string(home && *home ? home : "/tmp") + "/.cache";
  std::error_code ec;
  std::filesystem::create_directories(cache, ec);
  return cache;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) {
  std::string path = RuntimeFolder() + "/" + name + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;  // a failed creation lets the caller go on
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    alreadyExists_ = (errno == EWOULDBLOCK);
  }
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

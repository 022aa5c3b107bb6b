#include "NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (lstat: a link does not count) owned by this user.
bool OwnFolder(const std::string& path) {
  struct stat st{};
  return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::getuid();
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return "";
}

}  // namespace

std::string NamedMutex::LockFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && OwnFolder(dir)) return dir;
  std::string run = "/run/user/" + std::to_string(::getuid());
  if (OwnFolder(run)) return run;
  std::string home = HomeFolder();
  if (!OwnFolder(home)) return "";
  std::string cache = home + "/.cache";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return OwnFolder(cache) ? cache : "";
}

NamedMutex::NamedMutex(const std::string& name) {
  const std::string folder = LockFolder();
  if (folder.empty()) return;  // no folder of this user's: as a failed creation, the caller goes on
  const std::string path = folder + "/" + name + ".lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;  // a failed creation lets the caller go on
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) alreadyExists_ = (errno == EWOULDBLOCK);
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

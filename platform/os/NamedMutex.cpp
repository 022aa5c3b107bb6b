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

// The user's cache folder, made when missing; "" when the home folder is not the user's.
std::string CacheFolder() {
  std::string home = HomeFolder();
  if (!OwnFolder(home)) return "";
  std::string cache = home + "/.cache";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return OwnFolder(cache) ? cache : "";
}

// Opens the lock file in the folder: made when missing, an existing one also read-only
// (a lock needs no write access), never through a link; -1 when neither works.
int OpenLockFile(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) return fd;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

std::vector<std::string> NamedMutex::LockFolders() {
  std::vector<std::string> folders;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && OwnFolder(dir)) folders.push_back(dir);
  std::string run = "/run/user/" + std::to_string(::getuid());
  if (OwnFolder(run) && (folders.empty() || folders.front() != run)) folders.push_back(run);
  // Made only when no earlier folder takes the lock (see the constructor).
  folders.push_back("");
  return folders;
}

std::string NamedMutex::LockFolder() {
  for (const std::string& folder : LockFolders())
    if (!folder.empty()) return folder;
  return CacheFolder();
}

NamedMutex::NamedMutex(const std::string& name) {
  // The first folder of the list where the lock file can be made or opened; a folder
  // of the user's that is read-only without the file passes to the next one, as every
  // console of the user does, so that they all meet in the same file.
  for (std::string folder : LockFolders()) {
    if (folder.empty()) folder = CacheFolder();
    if (folder.empty()) continue;
    fd_ = OpenLockFile(folder, name);
    if (fd_ < 0) continue;
    folder_ = folder;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) alreadyExists_ = (errno == EWOULDBLOCK);
    return;
  }
  // No folder of this user's takes the file: as a failed creation, the caller goes on.
}

NamedMutex::~NamedMutex() { Close(); }

void NamedMutex::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

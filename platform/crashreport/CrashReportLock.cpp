/*
 * Locks a report folder by taking flock on the folder's own directory descriptor, trying again
 * every 20 ms until waitMs has passed. On a timeout, another error or an unopenable folder, fd_
 * stays -1, Held is false, and the caller goes on without the lock. Release, which the destructor
 * also calls, closes the descriptor and so ends the lock.
 */
#include "CrashReportLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

CrashReportLock::CrashReportLock(const std::string& folder, int waitMs) {
  if (folder.empty()) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // An error other than a busy lock or an interrupt gives up at once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = fd;
}

CrashReportLock::~CrashReportLock() { Release(); }

void CrashReportLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

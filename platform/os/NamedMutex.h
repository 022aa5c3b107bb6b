// Stand-in for a Windows named mutex used as a single-instance marker: an exclusive
// flock on "<name>.lock" in a folder of this user only: $XDG_RUNTIME_DIR, else
// /run/user/<uid>, else ~/.cache (the home folder from HOME, else the user database).
// A folder is used only when it is a real folder (not a link) owned by this user; the
// lock file is opened without following a link. There is no shared fallback: with no
// such folder the lock is not taken and the caller goes on, as after a failed creation.
// The system releases the lock when the process ends, like the mutex handle.
#pragma once

#include <string>

class NamedMutex {
 public:
  // Tries to take the lock. AlreadyExists() tells whether another process holds it.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExists() const { return alreadyExists_; }
  // Closes the handle (releases the lock if held).
  void Close();

  // The folder that holds the lock files; "" when there is none fit for it.
  static std::string LockFolder();

 private:
  int fd_ = -1;
  bool alreadyExists_ = false;
};

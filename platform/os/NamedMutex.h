// Stand-in for a Windows named mutex used as a single-instance marker: an exclusive
// flock on "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// per-user folder /run/user/<uid> when present, else ~/.cache). The system releases
// the lock when the process ends, like the mutex handle.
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

 private:
  int fd_ = -1;
  bool alreadyExists_ = false;
};

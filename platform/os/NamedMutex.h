// Stand-in for a Windows named mutex used as a single-instance marker: an exclusive
// flock on "<name>.lock" in a folder of this user only, the first of $XDG_RUNTIME_DIR,
// /run/user/<uid> and ~/.cache (the home folder from HOME, else the user database)
// where the lock file can be made or, when it exists, opened: a folder of the user's
// that is read-only passes to the next one, the same for every process of the user.
// A folder is used only when it is a real folder (not a link) owned by this user; the
// lock file is opened without following a link. There is no shared fallback: with no
// such folder the lock is not taken and the caller goes on, as after a failed creation.
// The system releases the lock when the process ends, like the mutex handle.
#pragma once

#include <string>
#include <vector>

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

  // The first folder of the list that is fit for lock files; "" when there is none.
  static std::string LockFolder();
  // The folder whose lock file this mutex holds; "" when none took it.
  const std::string& Folder() const { return folder_; }

 private:
  // The runtime folders of the list that are fit; "" for the cache folder, which is
  // made only when it is needed.
  static std::vector<std::string> LockFolders();

  int fd_ = -1;
  bool alreadyExists_ = false;
  std::string folder_;
};

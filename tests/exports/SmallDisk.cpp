/*
 * Mounts a size-capped tmpfs with mode 0700 on a fresh folder. If the mount fails, path_ stays
 * empty and why_ keeps the errno text, so the destructor detaches only a successful mount.
 */
#include "SmallDisk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "TestEnv.h"

SmallDisk::SmallDisk(size_t bytes) {
  const std::string dir = testenv::MakeDir("small-disk");
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0) {
    why_ = std::string("no small tmpfs could be mounted here (") + std::strerror(errno) + ")";
    return;
  }
  path_ = dir;
}

SmallDisk::~SmallDisk() {
  if (!path_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
}

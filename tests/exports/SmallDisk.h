// A small file system of the test's own, for writes that run out of room: a tmpfs of
// the given size mounted on a fresh folder. Only a process that may mount (root with
// the capability) gets one; elsewhere Path() is "" and Why() says so. Unmounted when
// it goes.
#pragma once

#include <cstddef>
#include <string>

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
};

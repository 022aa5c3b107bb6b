#include "ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace {

constexpr size_t kFlushAt = 1 << 16;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all bytes at the file's offset; 0 or the errno of the write that failed.
int WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

ExportFile::ExportFile(const std::string& path) : path_(path) {
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(EISDIR);
  // A protected file is not replaced behind its protection (checked with the ids that
  // file access uses).
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
  // A link is followed: the file it names is replaced, in that file's folder.
  target_ = path;
  if (char resolved[PATH_MAX]; exists && ::realpath(path.c_str(), resolved)) target_ = resolved;

  // The new file beside the target, with an ordinary new file's mode (the system
  // applies the umask) or the mode of the file it replaces.
  std::random_device random;
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        FolderOf(target_) + "/." + BaseOf(target_) + "." + std::to_string(random() % 100000000u) + ".part";
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = temp;
      if (exists && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
      return;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  if (!exists || !S_ISREG(st.st_mode)) Fail(error);
  // No temporary file beside it: the folder is closed to the user, the file is not.
  inPlace_ = true;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(errno);
}

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ExportFile::Fail(int error) const {
  throw ExportFileError("Cannot write the file \"" + path_ + "\": " + std::strerror(error));
}

void ExportFile::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (!InPlace() && buffer_.size() >= kFlushAt) Flush();
}

void ExportFile::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

void ExportFile::Flush() {
  if (const int error = WriteAll(fd_, buffer_.data(), buffer_.size())) Fail(error);
  buffer_.clear();
}

void ExportFile::Commit() {
  if (fd_ < 0) Fail(EBADF);
  if (InPlace()) return CommitInPlace();
  Flush();
  if (::fsync(fd_) != 0) Fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  temp_.clear();
}

void ExportFile::CommitInPlace() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd_, static_cast<off_t>(done)) != 0) Fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
  buffer_.clear();
}

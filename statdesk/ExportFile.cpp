#include "ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kFlushAt = 1 << 16;
}

ExportFile::ExportFile(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(std::strerror(EISDIR));
  // A protected file is not replaced behind its protection (checked with the ids that
  // file access uses).
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) Fail(std::strerror(errno));
  if (file_.open(QIODevice::WriteOnly)) return;
  const std::string reason = file_.errorString().toStdString();
  if (!exists || !S_ISREG(st.st_mode)) Fail(reason);
  // No temporary file beside it: the folder is closed to the user, the file is not.
  inPlaceFd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (inPlaceFd_ < 0) Fail(std::strerror(errno));
}

ExportFile::~ExportFile() {
  if (inPlaceFd_ >= 0) ::close(inPlaceFd_);
}

void ExportFile::Fail(const std::string& reason) const {
  throw ExportFileError("Cannot write the file \"" + path_ + "\": " + reason);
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
  if (file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()))
    Fail(file_.errorString().toStdString());
  buffer_.clear();
}

void ExportFile::Commit() {
  if (InPlace()) return CommitInPlace();
  if (!buffer_.empty()) Flush();
  if (!file_.commit()) Fail(file_.errorString().toStdString());
}

void ExportFile::CommitInPlace() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::pwrite(inPlaceFd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(std::strerror(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(inPlaceFd_, static_cast<off_t>(done)) != 0) Fail(std::strerror(errno));
  const int fd = inPlaceFd_;
  inPlaceFd_ = -1;
  if (::close(fd) != 0) Fail(std::strerror(errno));
  buffer_.clear();
}

#include "ExportFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Exception.h"

namespace {
constexpr size_t kFlushAt = 1 << 16;
}

ExportFile::ExportFile(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) Fail("it is a folder");
  // A protected file is not replaced behind its protection.
  if (std::filesystem::exists(status) && ::access(path.c_str(), W_OK) != 0) Fail(std::strerror(errno));
  if (!file_.open(QIODevice::WriteOnly)) Fail(file_.errorString().toStdString());
}

void ExportFile::Fail(const std::string& what) const {
  throw Exception("Cannot write the file \"" + path_ + "\": " + what);
}

void ExportFile::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushAt) {
    if (file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()))
      Fail(file_.errorString().toStdString());
    buffer_.clear();
  }
}

void ExportFile::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

void ExportFile::Commit() {
  if (!buffer_.empty() &&
      file_.write(buffer_.data(), static_cast<qint64>(buffer_.size())) != static_cast<qint64>(buffer_.size()))
    Fail(file_.errorString().toStdString());
  buffer_.clear();
  if (!file_.commit()) Fail(file_.errorString().toStdString());
}

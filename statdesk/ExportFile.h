// A file that an export writes whole or not at all: the bytes go to a temporary file
// beside the path, and Commit renames it onto the path (replacing a file there).
// Until then, and when the export fails or the object goes without a commit, the path
// is left as it was. Exception with the path and the reason when the file cannot be
// created or written, or when an existing file at the path is write-protected.
#pragma once

#include <QSaveFile>

#include <string>
#include <string_view>

class ExportFile {
 public:
  explicit ExportFile(const std::string& path);
  void Write(std::string_view bytes);
  // Writes a line and the line end CR LF.
  void WriteLine(std::string_view line);
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  QSaveFile file_;
  std::string buffer_;
};

// A file that an export writes whole or not at all: the bytes go to a temporary file
// beside the path, and Commit renames it onto the path (replacing a file there).
// Until then, and when the export fails or the object goes without a commit, the path
// is left as it was.
//
// An existing file in a folder where no temporary file can be made (a shared export
// file the user may write in a folder the user may not) is written in place instead:
// it is opened at once, so that a file that cannot be written still fails here, but
// the bytes are kept until Commit, which then writes them over the file's old content.
// A failure before Commit leaves that file as it was, one during Commit may leave it
// partly written.
//
// ExportFileError (with the path and the system's reason, the errno text of the call
// that failed) when the file cannot be created or written, or when an existing file at
// the path is write-protected.
#pragma once

#include <string>
#include <string_view>

#include "Exception.h"

class ExportFileError : public Exception {
 public:
  using Exception::Exception;
};

class ExportFile {
 public:
  explicit ExportFile(const std::string& path);
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  void Write(std::string_view bytes);
  // Writes a line and the line end CR LF.
  void WriteLine(std::string_view line);
  void Commit();

  // Whether the file is written in place (see above).
  bool InPlace() const { return inPlace_; }

 private:
  [[noreturn]] void Fail(int error) const;
  void Flush();
  void CommitInPlace();

  std::string path_;
  std::string target_;  // the path, or the file a link at the path names
  std::string temp_;    // the temporary file beside it until the commit
  std::string buffer_;
  int fd_ = -1;
  bool inPlace_ = false;
};

// Writing a report file whole: the text goes to a file beside the final name, created
// exclusively under a fresh name (so nothing planted there is followed or reused), which
// is then renamed into place, so a reader never finds half a report. Reports are 0600;
// a symbolic link at the final name is replaced, never written through.
#pragma once

#include <string>

class ReportFile {
 public:
  // True when path holds text afterwards.
  static bool Write(const std::string& path, const std::string& text);
  // Copies from to to, replacing an older copy; true when it worked.
  static bool Copy(const std::string& from, const std::string& to);
};

/*
 * Writes a text to a path by way of a temporary file that is then renamed over the path, so the
 * path holds either the whole new text or its earlier content; Copy reads a file in binary and
 * writes it through the same path.
 */
#include "ReportFile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

bool ReportFile::Write(const std::string& path, const std::string& text) {
  // The process id in the temporary name keeps two processes that write one path from sharing a
  // temporary.
  std::string tmp = path + ".part" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  // A failed write, flush or close removes the temporary and leaves the path as it was.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool ReportFile::Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return Write(to, data);
}

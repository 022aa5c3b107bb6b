/*
 * Writes a report into a freshly created temporary file beside the target, then renames it over
 * the target. Copy reads a whole source file into memory and sends it down the same path, so both
 * get the same all-or-nothing result.
 */
#include "ReportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

bool ReportFile::Write(const std::string& path, const std::string& text) {
  std::string tmpl = path + ".XXXXXX";
  // mkostemp replaces the trailing XXXXXX in place, so it needs a writable, zero-terminated buffer
  // rather than the string's const data.
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  // write may take only part of the text, so the loop goes on from `done`; EINTR retries, and a
  // return of 0 counts as failure.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = (::close(fd) == 0) && ok;
  // A failed write, close or rename removes the temporary file, so the target keeps its previous
  // content.
  if (!ok || std::rename(tmp.data(), path.c_str()) != 0) {
    ::unlink(tmp.data());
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

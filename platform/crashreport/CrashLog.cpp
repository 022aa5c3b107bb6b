/*
 * Opens, appends to, rewrites and reads a crash log shared by several processes. OpenLocked and
 * OpenForRecord use only system calls and the Text builder below, without allocating memory;
 * Append, Replace, Holds, Records and FaultRecord use std::string. Every change is made while the
 * descriptor's flock is held. OpenLocked returns a descriptor only if, once it holds the lock,
 * path still names that same single-link file, so processes that waited move on to whatever file
 * is there now.
 */
#include "CrashLog.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ReportFile.h"

namespace {

const char kSeparator[] = "--------------------------------------------------------------------------\n";

// Bounded text building without the C library's formatting (async-signal-safe).
struct Text {
  // The next byte to write, always pointing at the current terminator.
  char* at;
  char* end;  // the last byte, kept for the terminator
  bool cut = false;
  // size must be at least 1; the buffer holds an empty string from the start.
  Text(char* buffer, size_t size) : at(buffer), end(buffer + size - 1) { *at = '\0'; }
  // Copies until the byte before end, then sets cut and drops the rest, so the text is always
  // terminated; for example, a 4-byte buffer given "abcdef" holds "abc".
  Text& Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (at == end) {
        cut = true;
        break;
      }
      *at++ = s[i];
    }
    *at = '\0';
    return *this;
  }
  Text& Put(const char* s) { return Put(s, std::strlen(s)); }
  // Digits are made last first and put back in reverse, so 305 gives "503" and is written as
  // "305"; the do-while makes 0 come out as "0", and 24 places hold any 64-bit value.
  Text& Number(unsigned long v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) Put(&digits[--n], 1);
    return *this;
  }
};

// The monotonic clock is used so that changing the wall clock cannot stretch or cut short a lock
// wait.
long MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Nap(long ms) {
  // ms must stay below 1000, because tv_nsec has to be less than one second.
  timespec ts{0, ms * 1000 * 1000};
  ::nanosleep(&ts, nullptr);
}

// Creates the levels of a folder that are missing (mode 0700).
void MakeFolders(const char* folder) {
  char path[PATH_MAX];
  Text t(path, sizeof path);
  t.Put(folder);
  // A path cut short at PATH_MAX is not created at all.
  if (t.cut) return;
  // Each level is created in turn, starting after the leading slash: "/a/b/c" makes "/a", then
  // "/a/b", then "/a/b/c"; mkdir failures, such as an existing level, are ignored.
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    ::mkdir(path, 0700);
    *p = '/';
  }
  ::mkdir(path, 0700);
}

bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[65536];
  // pread reads from offset 0 whatever the descriptor's position, which matters for the O_APPEND
  // descriptors used here; an interrupted read is retried.
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int CrashLog::OpenLocked(const char* path, int waitMs, bool create) {
  // The deadline is set once, so waitMs bounds the total wait across all attempts.
  const long deadline = MonotonicMs() + waitMs;
  // A file deleted or replaced by another report while this one waited is opened again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // O_NOFOLLOW refuses a symbolic link at path, and O_NONBLOCK keeps the open from hanging on a
    // FIFO placed there; O_APPEND sends every write to the current end of the file.
    int fd = ::open(path, O_RDWR | (create ? O_CREAT : 0) | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st{};
    // A file that is not regular, belongs to another user or has a second hard link is refused
    // with EPERM.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1) {
      ::close(fd);
      errno = EPERM;
      return -1;
    }
    bool locked = false;
    // The lock is polled without blocking, with 5 ms naps between tries, so the wait stays
    // bounded.
    while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && (errno == EWOULDBLOCK || errno == EINTR) &&
           MonotonicMs() < deadline)
      Nap(5);
    if (!locked) {
      ::close(fd);
      errno = ETIMEDOUT;
      return -1;
    }
    struct stat named{};
    // Once the lock is held, the file must still have one link and path must still name this
    // inode; otherwise another holder has deleted the file or renamed a new one over it, and the
    // loop opens the current file.
    if (::fstat(fd, &st) == 0 && st.st_nlink == 1 && ::lstat(path, &named) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

int CrashLog::OpenForRecord(const char* path, const char* const* fallbackFolders, long pid, char* used, size_t size) {
  int fd = OpenLocked(path, kLockWaitMs, true);
  if (fd >= 0) {
    Text(used, size).Put(path);
    return fd;
  }
  // The private name: the log's name without ".elf", the process id, a number.
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  size_t stem = std::strlen(name);
  // For path "/var/log/app.elf" and pid 412, the stem is "app" and the candidates are
  // "/var/log/app-412.elf", then "app-412-1.elf" up to "app-412-9.elf".
  if (stem > 4 && std::strcmp(name + stem - 4, ".elf") == 0) stem -= 4;
  char here[PATH_MAX];
  // here is the folder part of path, trailing slash included, or "./" when path has no slash.
  Text(here, sizeof here).Put(path, static_cast<size_t>(name - path));
  if (here[0] == '\0') Text(here, sizeof here).Put("./");
  // f = -1 stands for the log's own folder; after it come the fallback folders up to the null
  // entry, and a null list means only the own folder is tried.
  for (int f = -1; f < 0 || (fallbackFolders && fallbackFolders[f]); ++f) {
    if (f >= 0) MakeFolders(fallbackFolders[f]);
    for (int n = 0; n < 10; ++n) {
      char candidate[PATH_MAX];
      Text t(candidate, sizeof candidate);
      if (f < 0) {
        t.Put(here);
      } else {
        t.Put(fallbackFolders[f]).Put("/");
      }
      t.Put(name, stem).Put("-").Number(static_cast<unsigned long>(pid));
      if (n > 0) t.Put("-").Number(static_cast<unsigned long>(n));
      t.Put(".elf");
      // A name cut short is not used; the next folder is tried.
      if (t.cut) break;
      // O_EXCL makes creation fail on any existing name, a link included, so no existing file is
      // ever reused.
      fd = ::open(candidate, O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::flock(fd, LOCK_EX);  // new: nobody else holds it
        Text(used, size).Put(candidate);
        return fd;
      }
      if (errno != EEXIST) break;  // this folder cannot be written: the next one
    }
  }
  // On failure, used is left as an empty string.
  Text(used, size);
  return -1;
}

std::string CrashLog::Append(const std::string& path, const std::vector<std::string>& fallbackFolders,
                             const std::string& record) {
  std::vector<const char*> folders;
  for (const std::string& f : fallbackFolders) folders.push_back(f.c_str());
  // The list ends with a null entry, and its pointers stay valid while fallbackFolders lives.
  folders.push_back(nullptr);
  char used[PATH_MAX];
  int fd = OpenForRecord(path.c_str(), folders.data(), static_cast<long>(::getpid()), used, sizeof used);
  if (fd < 0) return "";
  bool ok = WriteAll(fd, record.data(), record.size());
  // A failed close counts as a failure too, so a record that may only partly have been written
  // returns "".
  ok = (::close(fd) == 0) && ok;
  return ok ? std::string(used) : std::string();
}

bool CrashLog::Replace(const std::string& path, const std::string& record, const std::string& replacement) {
  // An empty record would match at every position.
  if (path.empty() || record.empty()) return false;
  // create is false: a missing log holds nothing to replace.
  int fd = OpenLocked(path.c_str(), kLockWaitMs, false);
  if (fd < 0) return false;
  std::string text;
  bool ok = ReadAll(fd, &text);
  // rfind picks the last copy, so when a record appears twice, only the later one is changed.
  size_t at = ok ? text.rfind(record) : std::string::npos;
  if (at == std::string::npos) {
    ::close(fd);
    return false;
  }
  text.replace(at, record.size(), replacement);
  // Under the lock: whoever waits for it finds the new file (or none) and opens that.
  if (text.empty())
    ok = ::unlink(path.c_str()) == 0;
  else
    ok = ReportFile::Write(path, text);
  ::close(fd);
  return ok;
}

bool CrashLog::Holds(const std::string& path, const std::string& record) {
  if (path.empty() || record.empty()) return false;
  // Reads without taking the lock, so it never waits for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  bool ok = ReadAll(fd, &text);
  ::close(fd);
  return ok && text.find(record) != std::string::npos;
}

std::vector<std::string> CrashLog::Records(const std::string& text) {
  std::vector<std::string> records;
  const std::string separator = kSeparator;
  // Records start at a separator at the start of the text or just after a line feed; any text
  // before the first separator is dropped.
  size_t start = text.rfind(separator, 0) == 0 ? 0 : text.find("\n" + separator);
  if (start == std::string::npos) return records;
  if (start != 0) ++start;
  while (start < text.size()) {
    // The search starts at the line feed that ends this record's own separator, so a separator
    // right after it is found, giving a record made of the separator alone; each record runs up to
    // and including the line feed before the next separator.
    size_t next = text.find("\n" + separator, start + separator.size() - 1);
    size_t end = next == std::string::npos ? text.size() : next + 1;
    records.push_back(text.substr(start, end - start));
    start = end;
  }
  return records;
}

std::string CrashLog::FaultRecord(const std::string& path, long pid, unsigned long tid) {
  if (path.empty()) return "";
  // Taking the lock waits for any writer that holds it, so a record that is still being written is
  // read only after it is complete.
  int fd = OpenLocked(path.c_str(), kLockWaitMs, false);
  if (fd < 0) return "";
  std::string text;
  bool ok = ReadAll(fd, &text);
  ::close(fd);
  if (!ok) return "";
  // The line feeds on both sides keep pid 12 from matching "Process ID : 123".
  const std::string process = "\nProcess ID : " + std::to_string(pid) + "\n";
  const std::string thread = "\nThread ID : " + std::to_string(tid);
  std::vector<std::string> records = Records(text);
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    size_t t = r->find(thread);
    // The character after the thread id must be a line feed or a blank, so tid 7 does not match
    // "Thread ID : 71".
    const char after = t == std::string::npos || t + thread.size() >= r->size() ? '\0' : (*r)[t + thread.size()];
    // Records are searched newest first, and only those with a raw call stack section count.
    if (r->find(process) != std::string::npos && (after == '\n' || after == ' ') &&
        r->find("\nRaw Call Stack :\n") != std::string::npos)
      return *r;
  }
  return "";
}

/*
 * Catches the fault signals and, inside the handler, writes one record to the crash log: date, the
 * prepared header, thread, signal, fault address or sender, raw frames and loaded code files. It
 * then starts the reporter program. Prepare builds everything the handler needs into a Context
 * block ahead of time and publishes it through an atomic pointer, so the handler only reads
 * prepared data and formats numbers itself. The first thread to fault claims the report; other
 * threads wait for g_done and then take the default action. ParseRecord turns such a record's text
 * back into its thread name, frames and modules.
 */
#include "FaultHandler.h"

#define UNW_LOCAL_ONLY
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <limits.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

#include "CrashLog.h"

extern char** environ;

namespace FaultHandler {
namespace {

// Prepare installs OnFault for each of these signals, and the reporter starts with each of them at
// its default action.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
// Prepare puts OnFault on this alternate stack (SA_ONSTACK), so the handler still has room when
// the faulting thread's own stack is exhausted.
constexpr size_t kAltStackSize = 256 * 1024;

// Filled in by the handler; argv points at them.
char g_recordArg[PATH_MAX + 16];
// 48 bytes hold each prefix plus at most 20 decimal digits or an 18-character hex number.
char g_pidArg[48];
char g_threadArg[48];
char g_signalArg[48];
char g_addressArg[48];

// Built once per Prepare and only read afterwards, by the handler.
struct Context {
  std::string executable;
  std::string logPath;
  std::string header;
  std::string reporter;
  std::string reporterProblem;
  std::vector<std::string> fallbackFolders;
  // Points into fallbackFolders; the pointers stay valid because a Context is never freed.
  std::vector<const char*> fallbacks;  // the folders above, null-terminated
  std::vector<std::string> arguments;
  // Holds the reporter path, then the arguments, then the five per-fault buffers above, then a
  // null.
  std::vector<char*> argv;
  posix_spawnattr_t attr;
  // PutDate adds this offset to the clock, so the handler never has to call localtime.
  long utcOffset = 0;  // seconds east of UTC when prepared
};

std::atomic<Context*> g_context{nullptr};
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_done{false};   // a report was made (or is not wanted any more)
// Thread id of the thread that claimed the report; it stays 0 until a claim and is never reset.
std::atomic<long> g_reportingThread{0};
std::mutex g_prepareMutex;

// A small write buffer; the handler's only output path.
struct Out {
  explicit Out(int f) : fd(f) {}
  int fd;
  char buf[2048];
  size_t n = 0;
  void Flush() {
    // Retries after EINTR and stops at an error or a zero write; n is reset either way, so
    // unwritten bytes are lost.
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd, buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    n = 0;
  }
  void Put(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i) {
      if (n == sizeof buf) Flush();
      buf[n++] = s[i];
    }
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
};

// Decimal and hexadecimal text without the C library's formatting.
char* Dec(char* p, unsigned long long v, int minDigits = 1) {
  // Digits go into tmp in reverse order, are padded with zeros up to minDigits, and are copied
  // out. Returns the terminating NUL, so calls chain: Dec(p, 7, 2) gives "07".
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && n < 24);
  while (n < minDigits) tmp[n++] = '0';
  while (n) *p++ = tmp[--n];
  *p = '\0';
  return p;
}

char* Hex(char* p, unsigned long long v) {
  *p++ = '0';
  *p++ = 'x';
  // Always 16 digits: 0x1f is written as "0x000000000000001f".
  for (int shift = 60; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 0xf];
  *p = '\0';
  return p;
}

// Returns the end of the copy so that calls can be chained, as in ThreadName.
char* Copy(char* p, const char* s) {
  while (*s) *p++ = *s++;
  *p = '\0';
  return p;
}

void PutDec(Out& o, unsigned long long v, int minDigits = 1) {
  char b[32];
  Dec(b, v, minDigits);
  o.Put(b);
}

void PutHex(Out& o, unsigned long long v) {
  char b[32];
  Hex(b, v);
  o.Put(b);
}

// "YYYY-MM-DD HH:MM:SS" of the local time, from the offset known when prepared.
void PutDate(Out& o, long utcOffset) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long t = static_cast<long long>(now.tv_sec) + utcOffset;
  // A negative remainder is moved into range: t = -1 gives days -1 and secs 86399, that is
  // 1969-12-31 23:59:59.
  long long days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  days += 719468;
  // Worked for t = 0: days 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m 1, and y
  // goes from 1969 to 1970 at the end.
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long doe = days - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  // Years are counted from March, so January and February belong to the following year.
  if (m <= 2) ++y;
  PutDec(o, static_cast<unsigned long long>(y), 4);
  o.Put("-");
  PutDec(o, static_cast<unsigned long long>(m), 2);
  o.Put("-");
  PutDec(o, static_cast<unsigned long long>(d), 2);
  o.Put(" ");
  PutDec(o, static_cast<unsigned long long>(secs / 3600), 2);
  o.Put(":");
  PutDec(o, static_cast<unsigned long long>(secs / 60 % 60), 2);
  o.Put(":");
  PutDec(o, static_cast<unsigned long long>(secs % 60), 2);
}

void PutFrames(Out& o, void* ucontext) {
  o.Put("Raw Call Stack :\n");
  unw_cursor_t cursor;
  // Starts the walk at the interrupted context handed to the handler, not at the handler's own
  // frame.
  int rc = ucontext ? unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME) : -1;
  if (rc < 0) {
    o.Put("  (no frames: libunwind error ");
    PutDec(o, static_cast<unsigned long long>(-rc));
    o.Put(")\n");
    return;
  }
  // At most 64 frames; the walk stops at an instruction pointer of 0 or when libunwind cannot step
  // further.
  for (int i = 0; i < kMaxFrames; ++i) {
    unw_word_t ip = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0) break;
    o.Put("  ");
    PutHex(o, ip);
    o.Put("\n");
    if (unw_step(&cursor) <= 0) break;
  }
}

// True for the program itself and shared objects ("*.so", "*.so.N"): the files that can
// hold code, not the fonts and caches a program maps too.
bool IsCodeFile(const char* path, size_t len, const std::string& executable) {
  // The file name is what follows the last slash; "libc.so.6" and "libx.so" match, "a.sox" does
  // not.
  if (len == executable.size() && std::memcmp(path, executable.data(), len) == 0) return true;
  const char* name = path;
  for (size_t i = 0; i < len; ++i)
    if (path[i] == '/') name = path + i + 1;
  size_t rest = static_cast<size_t>(path + len - name);
  for (size_t i = 0; i + 3 <= rest; ++i)
    if (name[i] == '.' && name[i + 1] == 's' && name[i + 2] == 'o' && (i + 3 == rest || name[i + 3] == '.')) return true;
  return false;
}

// One line of /proc/self/maps: a module line for a code file mapped from offset 0.
void PutModuleLine(Out& o, const char* line, size_t len, const std::string& executable) {
  const char* end = line + len;
  const char* dash = static_cast<const char*>(std::memchr(line, '-', len));
  if (!dash) return;
  // Fields: range perms offset dev inode path.
  const char* p = line;
  // Skips the range and permission fields to reach the offset field.
  for (int spaces = 0; p < end && spaces < 2; ++p)
    if (*p == ' ') ++spaces;
  const char* offset = p;
  while (p < end && *p == '0') ++p;
  // Only mappings at offset 0 are kept, each listed once with the address where its file starts.
  // "1000-2000 r-xp 00000000 08:01 5 /opt/p/app" gives "  0x1000 /opt/p/app".
  if (p == offset || p >= end || *p != ' ') return;
  // Anonymous mappings and "[heap]"-style lines have no slash and are skipped.
  const char* path = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p)));
  if (!path || !IsCodeFile(path, static_cast<size_t>(end - path), executable)) return;
  o.Put("  0x");
  o.Put(line, static_cast<size_t>(dash - line));
  o.Put(" ");
  o.Put(path, static_cast<size_t>(end - path));
  o.Put("\n");
}

void PutModules(Out& o, const std::string& executable) {
  o.Put("Modules :\n");
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    o.Put("  (no module list: error ");
    PutDec(o, static_cast<unsigned long long>(errno));
    o.Put(")\n");
    return;
  }
  // Kept static so it does not take up the alternate stack; a longer line is cut at 8192 bytes.
  static char line[8192];
  size_t used = 0;
  char chunk[4096];
  ssize_t n;
  // Reads until end of file or an error; after EINTR, n is negative and the inner loop does
  // nothing.
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] == '\n') {
        PutModuleLine(o, line, used, executable);
        used = 0;
      } else if (used < sizeof line) {
        line[used++] = chunk[i];
      }
    }
  }
  if (used) PutModuleLine(o, line, used, executable);
  ::close(fd);
}

void EndByDefault(int sig, siginfo_t* info) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // A signal that was sent (kill, abort) is sent again; a fault recurs when the
  // instruction runs again after the return.
  if (!info || info->si_code <= 0 || sig == SIGABRT) ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), sig);
}

void OnFault(int sig, siginfo_t* info, void* ucontext) {
  int savedErrno = errno;
  long self = ::syscall(SYS_gettid);
  long expected = 0;
  // When the handler is disabled or the report is already done, expected stays 0 and the signal
  // goes straight to its default action. A failed exchange loads the claiming thread's id into
  // expected.
  if (!g_enabled.load() || g_done.load() || !g_reportingThread.compare_exchange_strong(expected, self)) {
    // Another thread is reporting: give it time to finish before this signal ends the
    // process; the reporting thread itself faulting again ends it at once.
    if (expected != 0 && expected != self) {
      // Waits at most 1000 × 10 ms, that is 10 seconds.
      for (int i = 0; i < 1000 && !g_done.load(); ++i) {
        timespec ts{0, 10 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
      }
    }
    EndByDefault(sig, info);
    errno = savedErrno;
    return;
  }

  Context* c = g_context.load();
  if (c) {
    // The crash log, else a private file of this report's own (CrashLog).
    char used[PATH_MAX];
    // used receives the path actually opened, so the reporter reads the same file.
    int fd = CrashLog::OpenForRecord(c->logPath.c_str(), c->fallbacks.data(), static_cast<long>(::getpid()), used,
                                     sizeof used);
    // A signal another process sent carries that process, not a fault address; one the
    // program raised itself (abort) says so.
    const bool sent = !info || info->si_code <= 0;
    const bool raised = sent && info && info->si_pid == ::getpid();
    Out o(fd);
    if (fd >= 0) {
      o.Put("--------------------------------------------------------------------------\n");
      o.Put("Date : ");
      PutDate(o, c->utcOffset);
      o.Put("\n");
      o.Put(c->header.data(), c->header.size());
      o.Put("Thread ID : ");
      PutDec(o, static_cast<unsigned long long>(self));
      char name[32];
      if (ThreadName(self, name, sizeof name)) {
        o.Put(" (");
        o.Put(name);
        o.Put(")");
      }
      o.Put("\nException : ");
      o.Put(SignalName(sig));
      o.Put(" (signal ");
      PutDec(o, static_cast<unsigned long long>(sig));
      o.Put(")\nMessage : ");
      o.Put(SignalText(sig));
      if (raised) {
        o.Put("\nRaised By : the program itself");
      } else if (sent) {
        o.Put("\nSent By Process : ");
        PutDec(o, info ? static_cast<unsigned long long>(info->si_pid) : 0);
      } else {
        o.Put("\nFault Address : ");
        PutHex(o, reinterpret_cast<uintptr_t>(info->si_addr));
      }
      o.Put("\n");
      PutFrames(o, ucontext);
      PutModules(o, c->executable);
      // The record must be written out before the reporter is started.
      o.Flush();
    }
    // The reporter reads the record once this process lets go of the log's lock.
    if (c->reporter.empty()) {
      if (fd >= 0) {
        o.Put("Reporter : ");
        o.Put(c->reporterProblem.data(), c->reporterProblem.size());
        o.Put("\n");
      }
    } else {
      // An empty "--record=" tells the reporter that no file holds the record.
      Copy(Copy(g_recordArg, "--record="), fd >= 0 ? used : "");
      Dec(Copy(g_pidArg, "--pid="), static_cast<unsigned long long>(::getpid()));
      Dec(Copy(g_threadArg, "--thread="), static_cast<unsigned long long>(self));
      Dec(Copy(g_signalArg, "--signal="), static_cast<unsigned long long>(sig));
      // The fifth slot carries either the sender or the fault address, in one buffer.
      if (sent)
        Dec(Copy(g_addressArg, "--sender="), info ? static_cast<unsigned long long>(info->si_pid) : 0);
      else
        Hex(Copy(g_addressArg, "--address="), reinterpret_cast<uintptr_t>(info->si_addr));
      pid_t pid = 0;
      // The attributes clear the signal mask and reset the fault signals to their defaults in the
      // reporter.
      int rc = ::posix_spawn(&pid, c->reporter.c_str(), nullptr, &c->attr, c->argv.data(), environ);
      if (rc != 0 && fd >= 0) {
        o.Put("Reporter : ");
        o.Put(c->reporter.data(), c->reporter.size());
        o.Put(" could not be started: ");
        const char* why = ::strerrordesc_np(rc);
        o.Put(why ? why : "unknown error");
        o.Put("\n");
      }
    }
    if (fd >= 0) {
      o.Flush();
      ::close(fd);
    }
  }
  // Set even without a Context, so that any waiting threads stop waiting.
  g_done.store(true);
  EndByDefault(sig, info);
  errno = savedErrno;
}

}  // namespace

void ProtectThreadStack() {
  // sigaltstack is per thread: Prepare sets one up only for the thread that first calls it.
  void* stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = kAltStackSize;
  // Without a registered alternate stack the mapping is returned, and the thread keeps running
  // without one.
  if (::sigaltstack(&ss, nullptr) != 0) ::munmap(stack, kAltStackSize);
}

void ReleaseThreadStack() {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  stack_t old{};
  if (::sigaltstack(&off, &old) != 0) return;  // still in use by a running handler
  // Unmaps only a stack that was actually in place.
  if (!(old.ss_flags & SS_DISABLE) && old.ss_sp) ::munmap(old.ss_sp, old.ss_size);
}

void Prepare(const Setup& setup) {
  std::lock_guard<std::mutex> lock(g_prepareMutex);
  // Storing the new block with one atomic store lets a handler see either the old complete block
  // or the new one.
  auto* c = new Context;  // never freed: a handler may still read an older block
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) c->executable.assign(exe, static_cast<size_t>(n));
  c->logPath = setup.LogPath;
  c->header = setup.Header;
  c->reporter = setup.Reporter;
  c->reporterProblem = setup.ReporterProblem;
  c->fallbackFolders = setup.FallbackFolders;
  for (const std::string& f : c->fallbackFolders) c->fallbacks.push_back(f.c_str());
  c->fallbacks.push_back(nullptr);
  c->arguments = setup.Arguments;
  c->argv.push_back(c->reporter.data());
  for (std::string& a : c->arguments) c->argv.push_back(a.data());
  // These five buffers are filled by OnFault only when a fault happens.
  for (char* a : {g_recordArg, g_pidArg, g_threadArg, g_signalArg, g_addressArg}) c->argv.push_back(a);
  c->argv.push_back(nullptr);
  posix_spawnattr_init(&c->attr);
  sigset_t none, faults;
  sigemptyset(&none);
  sigemptyset(&faults);
  for (int s : kSignals) sigaddset(&faults, s);
  posix_spawnattr_setsigmask(&c->attr, &none);
  posix_spawnattr_setsigdefault(&c->attr, &faults);
  posix_spawnattr_setflags(&c->attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  time_t now = std::time(nullptr);
  tm local{};
  if (::localtime_r(&now, &local)) c->utcOffset = local.tm_gmtoff;
  g_context.store(c);

  // The handlers and the alternate stack are installed on the first Prepare only; later calls just
  // swap the block.
  if (!g_installed.exchange(true)) {
    ProtectThreadStack();
    struct sigaction sa{};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
  }
}

bool Installed() { return g_installed.load(); }

namespace {

// The first line of a /proc file, without its line end; false when it cannot be read.
bool ReadLine(const char* path, char* out, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n;
  // A single read of at most size - 1 bytes, retried after EINTR.
  while ((n = ::read(fd, out, size - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n <= 0) return false;
  out[n] = '\0';
  // Cuts the text at its first line end.
  for (char* p = out; *p; ++p)
    if (*p == '\n') *p = '\0';
  return true;
}

}  // namespace

bool ThreadName(long tid, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  char path[64];
  // Builds "/proc/self/task/<tid>/comm".
  Copy(Dec(Copy(path, "/proc/self/task/"), static_cast<unsigned long long>(tid)), "/comm");
  char own[32], process[32];
  if (!ReadLine(path, own, sizeof own) || !ReadLine("/proc/self/comm", process, sizeof process)) return false;
  // A thread that was never named carries the name of the thread that made it.
  if (std::strcmp(own, process) == 0 || own[0] == '\0') return false;
  size_t n = std::strlen(own);
  // Names longer than out are cut off to fit.
  if (n >= size) n = size - 1;
  std::memcpy(out, own, n);
  out[n] = '\0';
  return true;
}

void MarkReported() { g_done.store(true); }

void SetEnabled(bool on) { g_enabled.store(on); }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

const char* SignalText(int signal) {
  switch (signal) {
    case SIGSEGV: return "Segmentation fault (invalid memory access)";
    case SIGBUS: return "Bus error (invalid memory access)";
    case SIGFPE: return "Arithmetic fault";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fault";
  }
}

Record ParseRecord(const std::string& text, size_t offset) {
  Record r;
  // Parsing starts at offset; an offset beyond the text gives an empty Record.
  std::istringstream in(offset < text.size() ? text.substr(offset) : std::string());
  std::string line;
  enum { kNone, kFrames, kModules } section = kNone;
  bool started = false;
  while (std::getline(in, line)) {
    // Checked before the separator test, so the name is read on any line that starts this way;
    // "Thread ID : 12 (worker)" gives "worker".
    if (line.rfind("Thread ID : ", 0) == 0) {
      size_t open = line.find(" (");
      if (open != std::string::npos && line.back() == ')') r.ThreadName = line.substr(open + 2, line.size() - open - 3);
    }
    // The first separator line opens the record; the next one ends it.
    if (line.rfind("-----", 0) == 0) {
      if (started) break;  // the next record
      started = true;
      continue;
    }
    if (line == "Raw Call Stack :") {
      section = kFrames;
    } else if (line == "Modules :") {
      section = kModules;
    } else if (line.rfind("  0x", 0) == 0 && section != kNone) {
      char* end = nullptr;
      // Skips the two spaces; base 16 accepts the "0x" prefix. "  0x1000 /opt/p/app" in the
      // Modules section gives {0x1000, "/opt/p/app"}.
      uintptr_t v = std::strtoull(line.c_str() + 2, &end, 16);
      if (section == kFrames) {
        r.Frames.push_back(v);
      } else if (end && *end == ' ') {
        r.Modules.push_back({v, std::string(end + 1)});
      }
    } else {
      // Any other line ends the current section.
      section = kNone;
    }
  }
  return r;
}

}  // namespace FaultHandler

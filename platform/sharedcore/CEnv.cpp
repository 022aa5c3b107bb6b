/*
 * Gathers the program's environment into CEnv's public fields once, in the constructor, from
 * /proc, XDG variables, Qt's standard paths, the registry store and LocaleTable. Helpers in the
 * unnamed namespaces do the file-system, time and registry work; the constructor must set
 * StartedAt before calling MeasureUpTimes, which reads it. The static methods stand alone for
 * listing, deleting and sizing files, time stamps and text conversion. Registry failures are
 * swallowed so that defaults or missing records result, while an unusable temporary folder raises
 * Exception from the constructor.
 */
#include "CEnv.h"

#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "CRegistry.h"
#include "Exception.h"
#include "HomeFolder.h"
#include "LocaleTable.h"
#include "RegistryStore.h"

#ifndef TALLIVEX_VERSION
#define TALLIVEX_VERSION "0.0.0"
#endif
#ifndef TALLIVEX_BUILD_DATE
#define TALLIVEX_BUILD_DATE "unknown"
#endif

namespace {

// Keys and value names for the registry store, with backslash-separated key paths; ReadSetting
// reads the first four and the PID methods write and clear the last.
const char kSupportToolKey[] = "Software\\Movrani\\Software\\PRODUCTS\\Movra Quillon";
const char kSupportToolValue[] = "InstallFolder";
const char kInstallKey[] = "Software\\Movrani\\Tallivex";
const char kInstallValue[] = "InstallTime";
const char kPidValue[] = "ModulePID";

// A lone "/" is kept, and repeated slashes all go, so "/a//" becomes "/a".
std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base folder from its variable (absolute paths only), else HOME + fallback.
std::string XdgFolder(const char* var, const char* fallback) {
  // A relative value is ignored, so XDG_CACHE_HOME=cache gives HOME + "/.cache".
  if (const char* v = std::getenv(var); v && v[0] == '/') return StripTrailingSlash(v);
  return HomeFolder() + "/" + fallback;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path with mode 0700 where missing and checks that the last level is a real
// folder of this user, reachable by nobody else.
std::string PrivateFolder(const std::string& path) {
  // Builds each prefix in turn: for "/h/u/Temp" it makes "/h", "/h/u", then "/h/u/Temp". Starting
  // the search at 1 skips the leading slash, so no empty prefix is made. Prefixes that already
  // exist give EEXIST and are passed over.
  std::string partial;
  size_t p = 1;
  while (true) {
    size_t slash = path.find('/', p);
    partial = path.substr(0, slash);
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      throw Exception("Cannot create the temporary folder " + partial + ": " + std::strerror(errno));
    if (slash == std::string::npos) break;
    p = slash + 1;
  }
  struct stat st{};
  // lstat does not follow links, so a symbolic link at the last level fails S_ISDIR and is
  // refused.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw Exception("The temporary folder " + path + " is not a folder");
  if (st.st_uid != geteuid()) throw Exception("The temporary folder " + path + " belongs to another user");
  // Only the group and other bits are checked, and chmod runs only when one of them is set.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    throw Exception("Cannot make the temporary folder " + path + " private: " + std::strerror(errno));
  return path;
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  // readlink writes no terminator, so the string is built from the returned length n; on failure
  // the empty result leaves ModuleName empty and ProgramFolder ".".
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

// For 3725.9 seconds: s = 3725, so 1 hour, 2 minutes and 5 seconds; hours stop at 65535, and a
// negative input counts as zero.
UpTime FromSeconds(double seconds) {
  UpTime t;
  if (seconds < 0) seconds = 0;
  unsigned long long s = static_cast<unsigned long long>(seconds);
  unsigned long long hours = s / 3600;
  t.Hours = static_cast<uint16_t>(std::min<unsigned long long>(hours, 65535));
  t.Minutes = static_cast<uint16_t>((s / 60) % 60);
  t.Seconds = static_cast<uint16_t>(s % 60);
  return t;
}

}  // namespace

// The first number of /proc/uptime; 0 when the file cannot be read.
double CEnv::SystemSeconds() {
  std::ifstream in("/proc/uptime");
  double up = 0;
  in >> up;
  return up;
}

// The start tick of /proc/self/stat (field 22) in seconds of system up time.
double CEnv::ProcessStartSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind is used because the command name inside the parentheses may itself hold ')' or blanks;
  // the +2 skips ") " and lands on the state field.
  size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  // Fields after the name start with field 3 (state); starttime is field 22.
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return 0;
  }
  double ticks = std::strtod(field.c_str(), nullptr);
  long hz = ::sysconf(_SC_CLK_TCK);
  // Ticks are divided by the clock rate, taking 100 per second when sysconf gives none.
  if (hz <= 0) hz = 100;
  return ticks / static_cast<double>(hz);
}

void CEnv::MeasureUpTimes() {
  double sys = SystemSeconds();
  SystemUpTime = FromSeconds(sys);
  // A start later than now gives a negative difference, which FromSeconds turns into zero.
  ProgramUpTime = FromSeconds(sys - StartedAt);
}

namespace {

SYSTEMTIME FromTimeT(time_t when) {
  tm t{};
  localtime_r(&when, &t);
  SYSTEMTIME st;
  st.wYear = static_cast<uint16_t>(t.tm_year + 1900);
  st.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
  st.wDay = static_cast<uint16_t>(t.tm_mday);
  st.wHour = static_cast<uint16_t>(t.tm_hour);
  st.wMinute = static_cast<uint16_t>(t.tm_min);
  st.wSecond = static_cast<uint16_t>(t.tm_sec);
  return st;
}

// "YYYY-MM-DD HH:MM:SS" (local time) into a SYSTEMTIME; false when it does not parse.
bool ParseInstallTime(const std::string& text, SYSTEMTIME* out) {
  tm t{};
  int y, mo, d, h = 0, mi = 0, s = 0;
  // Three matches mean a date only, so the time stays 00:00:00; any other count, such as 4 or 5,
  // is refused.
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  if (n != 3 && n != 6) return false;
  // The day is checked only against 31, so mktime rolls 2023-04-31 over to May 1; a second of 60
  // allows for a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return false;
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // -1 lets mktime decide whether daylight saving applies at that moment.
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  if (when == static_cast<time_t>(-1)) return false;
  *out = FromTimeT(when);
  return true;
}

// A value of the two hives, the user's first; empty when absent or unreadable.
std::string ReadSetting(const char* key, const char* name) {
  // An empty string in the user's hive counts as absent, so the machine's hive is read next.
  for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
    try {
      if (auto v = registry::GetString(hive, key, name); v && !v->empty()) return *v;
    } catch (const std::exception&) {
      // A damaged hive is reported where it is written; here the default serves.
    }
  }
  return "";
}

std::string AppKey(const std::string& appName) { return "Software\\Movrani\\" + appName; }

// Signal 0 only tests for the process; EPERM means it exists under another user. Pid 0 is excluded
// because kill would address the whole process group.
bool ProcessAlive(uint32_t pid) { return pid != 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  std::string dir = StripTrailingSlash(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // FNM_CASEFOLD makes "*.log" match "A.LOG".
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st{};
    std::string full = dir + "/" + name;
    // lstat leaves symbolic links out, even those that point at regular files, along with folders
    // and devices.
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(full);
  }
  ::closedir(d);
  // The full paths are sorted, so all names share one folder prefix and the order is by name.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

CEnv::CEnv(const std::string& name, bool /*flag*/, void* /*reserved*/) : AppName(name) {
  SoftwareName = "Tallivex";
  Version = TALLIVEX_VERSION;
  VersionText = Version + " (" + TALLIVEX_BUILD_DATE + ")";

  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  ModuleName = slash == std::string::npos ? exe : exe.substr(slash + 1);
  // "/app" gives "/", "/opt/x/app" gives "/opt/x", and an empty or slash-free path gives ".".
  ProgramFolder = slash == std::string::npos ? "." : (slash == 0 ? "/" : exe.substr(0, slash));
  FileSize = _GetFileSize(exe);

  // Can raise Exception, and then no CEnv is constructed.
  TempFolder = PrivateTempFolder();

  std::string docs;
  // XDG_DOCUMENTS_DIR is used only when it names an existing folder; after it comes Qt's documents
  // location, then HOME.
  if (const char* x = std::getenv("XDG_DOCUMENTS_DIR"); x && IsDirectory(x)) docs = x;
  if (docs.empty()) {
    std::string q = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (IsDirectory(q)) docs = q;
  }
  ExportFolder = StripTrailingSlash(docs.empty() ? HomeFolder() : docs);

  SupportToolFolder = ReadSetting(kSupportToolKey, kSupportToolValue);
  if (SupportToolFolder.empty()) SupportToolFolder = ProgramFolder;
  SupportToolFolder = StripTrailingSlash(SupportToolFolder);

  // Must come before MeasureUpTimes, which subtracts StartedAt from the system up time.
  StartedAt = ProcessStartSeconds();
  MeasureUpTimes();

  InstallTime = InstallTimeOf(exe);

  // The user's locale entry supplies both UserLanguageId and the LocaleTexts.
  const LocaleEntry& user = LocaleTable::User();
  UserLanguageId = user.lcid;
  SystemLanguageId = LocaleTable::System().lcid;
  LocaleTexts = LocaleTable::Texts(user);
  LogLocationMode = 0;
}

CEnv::~CEnv() = default;

std::string CEnv::PrivateTempFolder() { return PrivateFolder(XdgFolder("XDG_CACHE_HOME", ".cache") + "/Movrani/Temp"); }

std::string CEnv::ShellFolderPath() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

void CEnv::GetShellFolders() { ShellFolder = ShellFolderPath(); }

SYSTEMTIME CEnv::InstallTimeOf(const std::string& path) {
  // Stays all zero when neither the registry nor stat gives a time.
  SYSTEMTIME installed{};
  std::string text = ReadSetting(kInstallKey, kInstallValue);
  // A registry value that does not parse falls back to the file time, just as a missing one does.
  if (text.empty() || !ParseInstallTime(text, &installed)) {
    struct stat st{};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) installed = FromTimeT(st.st_mtime);
  }
  return installed;
}

void CEnv::WriteModulePID(uint32_t pid) {
  try {
    registry::SetDWord(registry::Hive::CurrentUser, AppKey(AppName), kPidValue, pid);
  } catch (const std::exception&) {
    // The record is for outside tools; a program runs on without it.
  }
}

void CEnv::ClearModulePID() {
  try {
    // The record goes when it is this process's own or names a process that has ended;
    // another running instance keeps its record. Decided and done under the hive's lock.
    const auto own = static_cast<uint32_t>(::getpid());
    registry::DeleteValueIf(registry::Hive::CurrentUser, AppKey(AppName), kPidValue, [own](const registry::Value& v) {
      return v.type == registry::ValueType::DWord && (v.dword == own || !ProcessAlive(v.dword));
    });
  } catch (const std::exception&) {
  }
}

void CEnv::GetTimeStamp(char* buffer, const char* /*format*/) {
  // The buffer must hold 20 bytes, the limit passed to strftime.
  if (!buffer) return;
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  // "YYYYMMDD-HHMMSS": 15 characters and the terminator.
  std::strftime(buffer, 20, "%Y%m%d-%H%M%S", &t);
}

bool CEnv::CreateDirectoryTree(const std::string& path) {
  if (path.empty()) return false;
  std::string p = StripTrailingSlash(path);
  // Starting at 1 skips a leading slash; on a relative path such as "a/b" the first prefix is
  // still "a".
  size_t pos = 1;
  while (true) {
    size_t slash = p.find('/', pos);
    std::string partial = p.substr(0, slash);
    // Mode 0777 is narrowed by the process umask. EEXIST is accepted even when the existing entry
    // is a file; the IsDirectory check at the end catches that case.
    if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return IsDirectory(p);
}

void CEnv::GetFilesList(const std::string& folder, const std::string& pattern, CDynamicStringsArray* list) {
  if (!list) return;
  for (const std::string& f : MatchingFiles(folder, pattern)) list->AddItem(f);
}

void CEnv::DeleteFiles(const std::string& folder, const std::string& pattern) {
  // Each match is unlinked on its own; one that cannot be removed stays, and the rest still go.
  for (const std::string& f : MatchingFiles(folder, pattern)) ::unlink(f.c_str());
}

uint32_t CEnv::_GetFileSize(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // Non-regular and missing files give 0, and sizes above 4 GiB are clamped to 0xFFFFFFFF.
  return st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

void CEnv::ANSI2Unicode(const char* text, char16_t* wide, size_t wideSize) {
  if (!wide || wideSize == 0) return;
  QString s = QString::fromUtf8(text ? text : "");
  // n counts UTF-16 units, leaving room for the terminator.
  size_t n = std::min(static_cast<size_t>(s.size()), wideSize - 1);
  // Do not split a surrogate pair at the cut.
  if (n > 0 && n < static_cast<size_t>(s.size()) && s.at(static_cast<qsizetype>(n - 1)).isHighSurrogate()) --n;
  const char16_t* src = reinterpret_cast<const char16_t*>(s.utf16());
  std::copy(src, src + n, wide);
  wide[n] = u'\0';
}

/*
 * Builds the system report as one text, section by section. Its sources are /etc/os-release,
 * uname, /proc, statvfs, the locale table, and Qt or the display variables; the text is written to
 * si.txt in the temporary folder. A source that cannot be read leaves "unknown", an empty value or
 * a zero in its place rather than stopping the report.
 */
#include "CSysInfo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "CEnv.h"
#include "EurekaLogInit.h"
#include "LocaleTable.h"
#include "ReportFile.h"

namespace {

std::string OsName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string v = line.substr(12);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return "unknown";
}

// Returns what follows the key's colon with leading spaces removed and the unit kept: "MemTotal:
// 16318420 kB" gives "16318420 kB". A missing key gives "unknown".
std::string MeminfoValue(const std::string& all, const char* key) {
  std::istringstream in(all);
  std::string line;
  std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) {
      std::string v = line.substr(prefix.size());
      size_t b = v.find_first_not_of(' ');
      return b == std::string::npos ? "" : v.substr(b);
    }
  }
  return "unknown";
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 1023 characters is cut, since vsnprintf writes into a fixed buffer and
// terminates it.
std::string Fmt(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// A null env falls back to the environment last handed to the crash reporter, which may itself be
// null; ReportPath then uses CEnv::PrivateTempFolder().
CSysInfo::CSysInfo(CEnv* env) : env_(env ? env : SharedcoreCrashEnv()) {}

CSysInfo::~CSysInfo() = default;

std::string CSysInfo::ReportPath() const {
  return (env_ ? env_->TempFolder : CEnv::PrivateTempFolder()) + "/si.txt";
}

std::string CSysInfo::ReportText() const {
  std::string out;
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &t);
  out += "System Information Report\n";
  out += Fmt("Generated : %s\n\n", when);

  // The buffer starts zeroed and gethostname is given one byte less than its size, so the name
  // stays terminated even when it is cut.
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  std::string user = "unknown";
  if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) user = pw->pw_name;
  out += "System :\n";
  out += Fmt("Host Name : %s\n", host);
  out += Fmt("Operating System : %s\n", OsName().c_str());
  out += Fmt("User : %s\n\n", user.c_str());

  utsname u{};
  ::uname(&u);
  out += "Kernel :\n";
  out += Fmt("Name : %s\nRelease : %s\nVersion : %s\nMachine : %s\n\n", u.sysname, u.release, u.version, u.machine);

  out += "Processors :\n";
  out += Fmt("Count : %ld\n", ::sysconf(_SC_NPROCESSORS_ONLN));
  {
    std::ifstream in("/proc/cpuinfo");
    std::string line, model = "unknown";
    while (std::getline(in, line)) {
      if (line.rfind("model name", 0) == 0) {
        size_t colon = line.find(':');
        // colon + 2 skips the colon and the space after it; only the first processor's model is
        // read.
        if (colon != std::string::npos) model = line.substr(colon + 2);
        break;
      }
    }
    out += Fmt("Model : %s\n\n", model.c_str());
  }

  {
    std::ifstream in("/proc/meminfo");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out += "Memory :\n";
    out += "Total : " + MeminfoValue(all, "MemTotal") + "\n";
    out += "Available : " + MeminfoValue(all, "MemAvailable") + "\n";
    out += "Swap Total : " + MeminfoValue(all, "SwapTotal") + "\n";
    out += "Swap Free : " + MeminfoValue(all, "SwapFree") + "\n\n";
  }

  out += "Disks :\n";
  {
    std::ifstream in("/proc/mounts");
    std::string source, point, type, rest;
    std::set<std::string> seen;
    while (in >> source >> point >> type && std::getline(in, rest)) {
      // Only the root and filesystems whose source is a /dev/ device are listed, which leaves out
      // proc, tmpfs and other virtual mounts.
      if (point != "/" && source.rfind("/dev/", 0) != 0) continue;
      // A point mounted twice is reported once, for its first line in /proc/mounts.
      if (!seen.insert(point).second) continue;
      struct statvfs vfs{};
      if (::statvfs(point.c_str(), &vfs) != 0) continue;
      // Sizes are blocks times fragment size in whole mebibytes, rounded down: 1000000 blocks of
      // 4096 bytes give 3906 MB. The free figure counts the blocks available to unprivileged
      // users.
      unsigned long long total = static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize / (1024 * 1024);
      unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize / (1024 * 1024);
      out += Fmt("%s (%s on %s) : %llu MB, %llu MB free\n", point.c_str(), type.c_str(), source.c_str(), total, avail);
    }
  }
  out += "\n";

  {
    double up = 0;
    std::ifstream in("/proc/uptime");
    in >> up;
    unsigned long long s = static_cast<unsigned long long>(up);
    out += "Up Time :\n";
    // Fractions of a second are dropped: 3725.4 seconds reads 1 h 2 m 5 s.
    out += Fmt("System Up Time : %llu h %llu m %llu s\n\n", s / 3600, (s / 60) % 60, s % 60);
  }

  {
    const LocaleEntry& userLoc = LocaleTable::User();
    const LocaleEntry& sysLoc = LocaleTable::System();
    std::string userName = LocaleTable::UserLocaleName(), sysName = LocaleTable::SystemLocaleName();
    out += "Locale :\n";
    out += Fmt("User Locale : %s\n", userName.empty() ? "(not set)" : userName.c_str());
    out += Fmt("User Language ID : %u (%s)\n", userLoc.lcid, userLoc.language);
    out += Fmt("System Locale : %s\n", sysName.empty() ? "(not set)" : sysName.c_str());
    out += Fmt("System Language ID : %u (%s)\n", sysLoc.lcid, sysLoc.language);
    out += Fmt("ANSI Code Page : %s\n\n", userLoc.ansiCodePage);
  }

  out += "Display :\n";
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Qt is asked for screens only on the GUI application's own thread. Without such an application,
  // or on another thread, the display variable is shown instead, WAYLAND_DISPLAY before DISPLAY.
  if (app && QThread::currentThread() == app->thread()) {
    out += "Platform : " + QGuiApplication::platformName().toStdString() + "\n";
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
      const QScreen* s = screens[i];
      out += Fmt("Screen %d : %s, %d x %d, %d bits, %.0f dpi\n", i, s->name().toUtf8().constData(),
                 s->geometry().width(), s->geometry().height(), s->depth(), s->logicalDotsPerInch());
    }
    if (screens.isEmpty()) out += "No screen\n";
  } else {
    const char* d = std::getenv("WAYLAND_DISPLAY");
    if (!d) d = std::getenv("DISPLAY");
    out += Fmt("Display : %s\n", d ? d : "(none)");
  }
  return out;
}

// A failure to find the path becomes false here; whether the file was written is
// ReportFile::Write's result.
bool CSysInfo::GenerateTextReport() {
  std::string path;
  try {
    path = ReportPath();
  } catch (const std::exception&) {
    return false;
  }
  return ReportFile::Write(path, ReportText());
}

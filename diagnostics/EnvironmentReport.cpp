/*
 * Builds the report blocks as strings, each line formatted by a printf-style helper that measures
 * before it writes. TailBlocks joins the later blocks between separators. The printer blocks stop
 * at their first fault but keep what they made, and the remote refill runs inside its own guard,
 * so a failing printer query shortens the report without ending it.
 */
#include "EnvironmentReport.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <exception>

#include "CEnv.h"
#include "CPrinter.h"
#include "CProcess.h"
#include "CRealTime.h"
#include "StringUtils.h"

namespace {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  // This first pass only measures, and it runs on a copy because vsnprintf spends a va_list. A
  // negative n, from a bad format, gives an empty result.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The extra byte is the string's own terminator slot, for the terminator vsnprintf always
  // writes. For example, n = 5 writes five characters and then the terminator.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, ap);
  va_end(ap);
  return out;
}

// These are the labels for env.LocaleTexts in print order. The count 14 must match LocaleBlock's
// loop.
const char* const kLocaleNames[14] = {
    "LOCALE_ILANGUAGE",       "LOCALE_SLANGUAGE",       "LOCALE_SENGLANGUAGE",     "LOCALE_SABBREVLANGNAME",
    "LOCALE_SNATIVELANGNAME", "LOCALE_SSORTNAME",       "LOCALE_ICOUNTRY",         "LOCALE_SCOUNTRY",
    "LOCALE_SENGCOUNTRY",     "LOCALE_SABBREVCTRYNAME", "LOCALE_SNATIVECTRYNAME",  "LOCALE_IDEFAULTLANGUAGE",
    "LOCALE_IDEFAULTCOUNTRY", "LOCALE_IDEFAULTANSICODEPAGE"};

}  // namespace

std::string EnvironmentReport::Separator() { return std::string(74, '-') + "\n"; }

std::string EnvironmentReport::SoftwareBlock(const CEnv& env, const std::string& name, const std::string& version,
                                             const SYSTEMTIME& now) {
  const SYSTEMTIME& in = env.InstallTime;
  std::string t;
  t += Fmt("Software Name : %s\n", name.c_str());
  t += Fmt("Module : %s\n", env.ModuleName.c_str());
  t += Fmt("Version : %s\n", version.c_str());
  t += Fmt("File Size : %d\n", static_cast<int32_t>(env.FileSize));
  t += Fmt("System Up Time : %d h %d m %d s\n", env.SystemUpTime.Hours, env.SystemUpTime.Minutes,
           env.SystemUpTime.Seconds);
  t += Fmt("Program Up Time : %d h %d m %d s\n", env.ProgramUpTime.Hours, env.ProgramUpTime.Minutes,
           env.ProgramUpTime.Seconds);
  // The date is printed day.month.year, without zero padding.
  t += Fmt("Program Installed : %d.%d.%d, %d h %d m %d s\n", in.wDay, in.wMonth, in.wYear, in.wHour, in.wMinute,
           in.wSecond);
  t += Fmt("Program Life Time : %d Days\n", CRealTime::elapseddays(now, in));
  return t;
}

std::string EnvironmentReport::PrinterBlock(const char* label, const CPrinter& printers) {
  std::string t;
  // A printer question that failed (no answer in time, a refusal) is a fault of the
  // block: it ends at once.
  if (!printers.Answered()) return t;
  try {
    t += Fmt("%s : %d\n", label, printers.Count);
    for (int i = 0; i < printers.Count; ++i) {
      const PrinterRecord& p = printers[i];
      t += Fmt("Printer  %s\n", p.Name.c_str());
      t += Fmt("Share Name  %s\n", p.ShareName.c_str());
      t += Fmt("Port Name  %s\n", p.PortName.c_str());
      t += Fmt("Driver Name  %s\n", p.DriverName.c_str());
      t += Fmt("Available?  %d\n", p.Available);
      t += Fmt("ColorPrinter?  %d\n", p.ColorPrinter);
      t += Fmt("EMF Printer?  %d\n", p.EMFPrinter);
      t += Separator();
    }
  } catch (const std::exception&) {
    // The block ends here; the report goes on.
  }
  return t;
}

std::string EnvironmentReport::LocaleBlock(const CEnv& env) {
  std::string t = "Locale :\n";
  t += Fmt("User Language ID  : %d\n", env.UserLanguageId);
  t += Fmt("System Language ID  : %d\n", env.SystemLanguageId);
  for (size_t i = 0; i < 14; ++i) t += Fmt("%s  : %s\n", kLocaleNames[i], env.LocaleTexts[i].c_str());
  return t;
}

std::string EnvironmentReport::ProcessBlock(const ProcessSnapshot& snapshot) {
  std::string t = "Processes :\n";
  // The smallest of the three lengths bounds the loop. For example, Count 12 with 10 ids prints 10
  // lines.
  size_t n = std::min<size_t>({snapshot.Count, snapshot.ProcessIds.size(), snapshot.ModuleNames.size()});
  for (size_t i = 0; i < n; ++i)
    t += Fmt("PID %u Module  %s\n", snapshot.ProcessIds[i], snapshot.ModuleNames[i].c_str());
  t += "\n";
  return t;
}

std::string EnvironmentReport::TailBlocks(const CEnv& env, CPrinter& printers,
                                          const std::function<void(CPrinter&)>& connect,
                                          const ProcessSnapshot& snapshot) {
  std::string t = Separator();
  t += PrinterBlock("Local Printers", printers);
  t += Separator();
  // Clearing and refilling sit in the try, so an exception from connect drops only the remote
  // block. The local block was printed before the list was emptied.
  try {
    printers.Clear();
    if (connect) connect(printers);
    t += PrinterBlock("Remote Printers", printers);
  } catch (const std::exception&) {
  }
  t += Separator();
  t += LocaleBlock(env);
  t += Separator();
  t += ProcessBlock(snapshot);
  return t;
}

std::string EnvironmentReport::ProcessUserName() {
  passwd pw{};
  passwd* found = nullptr;
  // The entry's strings go into this buffer. If it is too small, or no entry exists, the name is
  // "".
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
  return "";
}

bool EnvironmentReport::IsSystemUser(const std::string& userName) {
  return STRINGS_IDENTICAL_NO_CASE(userName, std::string("SYSTEM"));
}

// make-demo-month --month YYYY-MM --jobs N [--blocked M] [--users U] [--printers P]
//                 [--seed S] --out FILE
// make-demo-month --help | --version
// Writes a month database of generated print jobs (schema: MonthSchema.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "ToolCommandLine.h"

namespace {

// Handed with kDetails to ToolCommandLine at the start of main.
const char* kUsage =
    "usage: make-demo-month --month YYYY-MM --jobs N [--blocked M] [--users U] [--printers P] [--seed S] --out FILE\n"
    "       make-demo-month --help | --version\n";

const char* kDetails =
    "Writes a month database (SQLite) of generated print jobs, as the accounting server serves them.\n"
    "\n"
    "  --month YYYY-MM   the month of the jobs\n"
    "  --jobs N          how many printed jobs\n"
    "  --blocked M       how many blocked jobs (default: a tenth of the printed ones)\n"
    "  --users U         how many users print (default 40)\n"
    "  --printers P      how many printers (default 8)\n"
    "  --seed S          the seed of the generator: the same seed writes the same jobs (default 1)\n"
    "  --out FILE        the database to write\n"
    "  --help            show this help and end\n"
    "  --version         show the version and end\n";

// Accepts only a full base-10 number: "" is refused, "12x" stops early (*end is 'x'), and a value
// past the long long range sets errno. strtoll still allows a leading blank or sign, so "-3"
// parses and the caller's n < 0 check refuses it.
bool ParseInt(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const ToolCommandLine commandLine("make-demo-month", kUsage, kDetails);
  DemoMonthOptions o;
  std::string out;
  bool haveMonth = false, haveJobs = false;
  // Each known option consumes the next argument as its value, even one that looks like an option:
  // "--out --help" writes to a file named "--help".
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Help or version ends the run as soon as it is reached, before later arguments are checked.
    if (ToolCommandLine::IsHelp(a)) return commandLine.Help();
    if (ToolCommandLine::IsVersion(a)) return commandLine.Version();
    const bool known = a == "--month" || a == "--out" || a == "--jobs" || a == "--blocked" || a == "--users" ||
                       a == "--printers" || a == "--seed";
    if (!known) return commandLine.Wrong("unknown option " + a);
    if (i + 1 >= argc) return commandLine.Wrong(a + " needs a value");
    std::string v = argv[++i];
    long long n = 0;
    if (a == "--month") {
      int y = 0, m = 0;
      char tail = 0;
      // Must match exactly two fields, and the length check refuses "2024-3" (six characters).
      // "2024-03x" reads the tail and yields 3. "2024-03" gives year 2024, month 3; the month's
      // range is not checked here.
      if (std::sscanf(v.c_str(), "%4d-%2d%c", &y, &m, &tail) != 2 || v.size() != 7)
        return commandLine.Wrong("--month must be YYYY-MM, not \"" + v + "\"");
      o.year = y;
      o.month = m;
      haveMonth = true;
    } else if (a == "--out") {
      out = v;
    } else {
      // Parses users, printers, seed, jobs and blocked alike; the same check covers all five.
      if (!ParseInt(v, &n) || n < 0)
        return commandLine.Wrong(a + " must be a whole number of 0 or more, not \"" + v + "\"");
      if (a == "--jobs") o.jobs = n, haveJobs = true;
      else if (a == "--blocked") o.blocked = n;
      else if (a == "--users") o.users = static_cast<int>(std::min<long long>(n, 1 << 30));
      else if (a == "--printers") o.printers = static_cast<int>(std::min<long long>(n, 1 << 30));
      else o.seed = static_cast<uint64_t>(n);
    }
  }
  // An empty "--out" value counts as missing. --blocked stays -1 unless given, and now is left at
  // -1.
  if (!haveMonth || !haveJobs || out.empty()) return commandLine.Wrong("--month, --jobs and --out are required");
  try {
    // Only Exception is caught here; any other exception propagates out of main.
    DemoMonthGenerator::Write(o, out);
  } catch (const Exception& e) {
    std::fprintf(stderr, "make-demo-month: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}

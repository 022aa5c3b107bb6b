// make-demo-month --month YYYY-MM --jobs N [--blocked M] [--users U] [--printers P]
//                 [--seed S] --out FILE
// Writes a month database of generated print jobs (schema: MonthSchema.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoMonthGenerator.h"
#include "Exception.h"

namespace {

const char* kUsage =
    "usage: make-demo-month --month YYYY-MM --jobs N [--blocked M] [--users U] [--printers P] [--seed S] --out FILE\n";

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
  DemoMonthOptions o;
  std::string out;
  bool haveMonth = false, haveJobs = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "make-demo-month: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    std::string v = argv[++i];
    long long n = 0;
    if (a == "--month") {
      int y = 0, m = 0;
      char tail = 0;
      if (std::sscanf(v.c_str(), "%4d-%2d%c", &y, &m, &tail) != 2 || v.size() != 7) {
        std::fprintf(stderr, "make-demo-month: --month must be YYYY-MM, not \"%s\"\n", v.c_str());
        return 2;
      }
      o.year = y;
      o.month = m;
      haveMonth = true;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--jobs" || a == "--blocked" || a == "--users" || a == "--printers" || a == "--seed") {
      if (!ParseInt(v, &n) || n < 0) {
        std::fprintf(stderr, "make-demo-month: %s must be a whole number of 0 or more, not \"%s\"\n", a.c_str(),
                     v.c_str());
        return 2;
      }
      if (a == "--jobs") o.jobs = n, haveJobs = true;
      else if (a == "--blocked") o.blocked = n;
      else if (a == "--users") o.users = static_cast<int>(std::min<long long>(n, 1 << 30));
      else if (a == "--printers") o.printers = static_cast<int>(std::min<long long>(n, 1 << 30));
      else o.seed = static_cast<uint64_t>(n);
    } else {
      std::fprintf(stderr, "make-demo-month: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (!haveMonth || !haveJobs || out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    DemoMonthGenerator::Write(o, out);
  } catch (const Exception& e) {
    std::fprintf(stderr, "make-demo-month: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}

// Writes a realistic month database (see MonthSchema.h) for demos, tests and benchmarks:
// users and printers with realistic names (some with an apostrophe, some with letters
// beyond ASCII), colour and mono jobs on colour and mono printers, copies, costs, blocked
// jobs with their reasons, and a few jobs without a user or printer name. The same
// options give the same file, byte for byte (for the current month, the same present
// moment too). The file is written under a temporary name
// beside the target and renamed when complete; an existing file is replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DemoMonthOptions {
  int year = 0;
  int month = 0;            // 1..12
  int64_t jobs = 0;         // printed jobs
  int64_t blocked = -1;     // blocked jobs; -1: a tenth of the printed ones
  int users = 40;
  int printers = 8;
  uint64_t seed = 1;
  // The present moment, seconds since the Unix epoch (-1: the clock's). In the month
  // that holds it, no job is submitted after it, by local time.
  int64_t now = -1;
};

class DemoMonthGenerator {
 public:
  // Exception (with the reason) for bad options or a file that cannot be written.
  static void Write(const DemoMonthOptions& options, const std::string& path);

  // The names the generator uses for the options, in the order it made them.
  static std::vector<std::string> UserNames(int count, uint64_t seed);
  static std::vector<std::string> PrinterNames(int count, uint64_t seed);
};

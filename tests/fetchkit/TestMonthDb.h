// Test helpers: a generated month database, and a file of pseudo-random bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "DemoMonthGenerator.h"

namespace testdb {

// A generated month database (make-demo-month's generator) with `printed` rows in
// PrintedDocuments and `blocked` rows in BlockedDocuments.
inline void MakeMonthDb(const std::string& path, int printed, int blocked, int year = 2026, int month = 12) {
  DemoMonthOptions options;
  options.year = year;
  options.month = month;
  options.jobs = printed;
  options.blocked = blocked;
  options.seed = static_cast<uint64_t>(printed * 1000 + blocked + 1);
  DemoMonthGenerator::Write(options, path);
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (size_t i = 0; i < size; i += 4) {
    uint32_t v = gen();
    for (size_t k = 0; k < 4 && i + k < size; ++k) data[i + k] = static_cast<char>(v >> (8 * k));
  }
  return data;
}

}  // namespace testdb

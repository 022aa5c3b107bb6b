// Whole days between two dates across months, years and leap days.
#include <gtest/gtest.h>

#include "CRealTime.h"

namespace {

// The time of day defaults to midnight, so most cases compare whole dates.
SYSTEMTIME At(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t;
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  t.wSecond = static_cast<uint16_t>(s);
  return t;
}

}  // namespace

struct DaysCase {
  SYSTEMTIME later, earlier;
  int days;
};

// Lets gtest show a failing case as "later minus earlier = days" instead of raw bytes.
void PrintTo(const DaysCase& c, std::ostream* os) {
  *os << c.later.wYear << "-" << c.later.wMonth << "-" << c.later.wDay << " minus " << c.earlier.wYear << "-"
      << c.earlier.wMonth << "-" << c.earlier.wDay << " = " << c.days;
}

class ElapsedDaysTest : public ::testing::TestWithParam<DaysCase> {};

// The later date comes first; swapping the two gives a negative count.
TEST_P(ElapsedDaysTest, CountsWholeDays) {
  EXPECT_EQ(CRealTime::elapseddays(GetParam().later, GetParam().earlier), GetParam().days);
}

// 2100 is divisible by 100 but not by 400, so it has no 29 February. From 2006-07-05 to 2026-12-16
// there are 7469 calendar days, but the earlier time 09:03:07 leaves only 7468 whole days.
// Likewise 23 hours count as 0 days.
INSTANTIATE_TEST_SUITE_P(
    Dates, ElapsedDaysTest,
    ::testing::Values(DaysCase{At(2024, 1, 1), At(2024, 1, 1), 0},
                      DaysCase{At(2024, 2, 1), At(2024, 1, 31), 1},                 // across a month
                      DaysCase{At(2024, 3, 1), At(2024, 2, 28), 2},                 // leap year: 29 Feb
                      DaysCase{At(2023, 3, 1), At(2023, 2, 28), 1},                 // common year
                      DaysCase{At(2000, 3, 1), At(2000, 2, 28), 2},                 // 2000 was a leap year
                      DaysCase{At(2100, 3, 1), At(2100, 2, 28), 1},                 // 2100 will not be
                      DaysCase{At(2025, 1, 1), At(2024, 1, 1), 366},
                      DaysCase{At(2024, 1, 1), At(2023, 1, 1), 365},
                      DaysCase{At(2026, 12, 16), At(2006, 7, 5, 9, 3, 7), 7468},
                      DaysCase{At(2024, 1, 2, 8, 0, 0), At(2024, 1, 1, 9, 0, 0), 0},  // 23 hours
                      DaysCase{At(2024, 1, 2, 9, 0, 0), At(2024, 1, 1, 9, 0, 0), 1},
                      DaysCase{At(2024, 1, 1), At(2024, 1, 3), -2}));

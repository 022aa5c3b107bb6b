/*
 * Counts whole elapsed days by turning each SYSTEMTIME into seconds since 1970-01-01.
 */
#include "CRealTime.h"

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are taken to start in March, so January and February count into the year before and a
  // leap day falls last. For 1970-01-01 this gives era 4 and doe 135080, which comes to day 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long Seconds(const SYSTEMTIME& t) {
  unsigned month = t.wMonth < 1 ? 1 : (t.wMonth > 12 ? 12 : t.wMonth);
  unsigned day = t.wDay < 1 ? 1 : t.wDay;
  return DaysFromCivil(t.wYear, month, day) * 86400LL + t.wHour * 3600LL + t.wMinute * 60LL + t.wSecond;
}

}  // namespace

int CRealTime::elapseddays(const SYSTEMTIME& later, const SYSTEMTIME& earlier) {
  long long diff = Seconds(later) - Seconds(earlier);
  return static_cast<int>(diff / 86400);
}

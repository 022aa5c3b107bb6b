// Date arithmetic on SYSTEMTIME values.
#pragma once

#include "SystemTime.h"

class CRealTime {
 public:
  CRealTime() = default;
  virtual ~CRealTime() = default;

  // Whole days from earlier to later, counted on the calendar and the clock (day, hour,
  // minute, second; milliseconds ignored) and cut toward zero: 23 hours give 0, 24 give
  // 1; negative when later lies before earlier. Day numbers of 0 count as the 1st.
  static int elapseddays(const SYSTEMTIME& later, const SYSTEMTIME& earlier);
};

// Currency text of a cost total.
//
// The single-precision cost is widened, scaled to a fixed-point value with four
// decimals (rounded to the nearest, ties to even), then written in the locale's currency
// format with exactly two decimals, the fourth-decimal value rounded half away from zero.
#pragma once

#include <QLocale>
#include <cstdint>
#include <string>

class CurrencyText {
 public:
  // The fixed-point value (units of 1/10000) that the cost becomes.
  static int64_t ToFixedPoint(float cost);

  // The text shown for the cost, in the given locale (the user's by default).
  static std::string Format(float cost, const QLocale& locale = QLocale());
};

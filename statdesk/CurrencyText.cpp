#include "CurrencyText.h"

#include <cfenv>
#include <cmath>

int64_t CurrencyText::ToFixedPoint(float cost) {
  const double scaled = static_cast<double>(cost) * 10000.0;
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(scaled);
  std::fesetround(saved);
  return static_cast<int64_t>(rounded);
}

std::string CurrencyText::Format(float cost, const QLocale& locale) {
  const int64_t fixed = ToFixedPoint(cost);
  // Two decimals out of four: half away from zero, as the currency formatting does.
  const int64_t cents = fixed >= 0 ? (fixed + 50) / 100 : -((-fixed + 50) / 100);
  const double value = static_cast<double>(cents) / 100.0;
  return locale.toCurrencyString(value, locale.currencySymbol(), 2).toStdString();
}

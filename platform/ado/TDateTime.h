// A date and time as the grid, the fields and the exports pass it: days since
// 1899-12-30 with the time of day as the fraction (0 is 30 December 1899, 00:00).
// Converts to and from SYSTEMTIME and the ISO texts of the month databases.
#pragma once

#include <optional>
#include <string>

#include "SystemTime.h"

class QDateTime;
class QString;

struct TDateTime {
  double Value = 0.0;

  TDateTime() = default;
  explicit TDateTime(double value) : Value(value) {}

  static TDateTime FromSystemTime(const SYSTEMTIME& st);
  // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or with "T" between; empty when not a date.
  static std::optional<TDateTime> FromIsoText(const std::string& text);

  SYSTEMTIME ToSystemTime() const;
  QDateTime ToQDateTime() const;
  // "yyyy-mm-ddThh:mm:ss" (the XML form) or with a blank between (the database form).
  std::string IsoText(char separator = 'T') const;
  // The date alone in the user's short date format.
  std::string ShortDateText() const;
  // The user's short date, and when the time is not midnight a blank and the
  // long time format, as a grid shows a date field.
  std::string DisplayText() const;
  // Whether DisplayText shows a time: the time of day is not midnight.
  bool HasTimeOfDay() const;

  // The user's short date format, and the long time format without its time-zone part,
  // as DisplayText uses them (QLocale's format letters).
  static QString ShortDateFormat();
  static QString LongTimeFormat();
};

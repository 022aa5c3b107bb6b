// Excel's number format codes for dates and times given in QLocale's format letters,
// so that a date cell shows as the console shows the date: d, dd, ddd, dddd for the
// day, M to MMMM for the month, yy and yyyy, h/H and hh/HH, mm, ss, z/zzz (the
// milliseconds), AP/ap (and A/a) for the half of the day; quoted and other letters as
// literal text; t (the time zone) left out.
#pragma once

#include <QString>

#include <string>

class ExcelNumberFormat {
 public:
  static std::string FromDateTimeFormat(const QString& qtFormat);

  // The most characters an Excel format code of a date or time shows ("mmmm" a month
  // name of up to 9 letters, "AM/PM" two, a digit code its digits, a literal itself);
  // 0 for a code without date or time parts (a number format, the general format).
  static int DateTimeLength(const std::string& code);
};

/*
 * Converts between the day count held in TDateTime and Qt's calendar types, SYSTEMTIME and ISO
 * texts. Conversions out of a value go through Split, which turns it into a QDate and the
 * milliseconds of its day. Conversions in go through FromParts, its inverse. Both count days as
 * Julian day numbers from 1899-12-30. Display texts use the current QLocale's short date and long
 * time formats.
 */
#include "TDateTime.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kMsPerDay = 86400000;

int64_t BaseJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

// Splits a value into its calendar date and the milliseconds of its day, the way
// the OLE date type does it: the whole part counts days, the fraction is the time
// of day even before the base date (-1.25 is 29 December 1899, 06:00).
void Split(double value, QDate* date, int64_t* ms) {
  // Rounding the fraction to whole milliseconds can reach a full day. For example, 0.9999999999
  // times 86400000 rounds to 86400000, which rolls over to 00:00 of the next day.
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  int64_t t = static_cast<int64_t>(std::llround(frac * kMsPerDay));
  QDate d = QDate::fromJulianDay(BaseJulianDay() + static_cast<int64_t>(whole));
  if (t >= kMsPerDay) {
    t -= kMsPerDay;
    d = d.addDays(1);
  }
  *date = d;
  *ms = t;
}

TDateTime FromParts(const QDate& date, int64_t msOfDay) {
  double days = static_cast<double>(date.toJulianDay() - BaseJulianDay());
  double frac = static_cast<double>(msOfDay) / kMsPerDay;
  // Below the base date the fraction is subtracted, mirroring Split: 29 December 1899, 06:00 gives
  // days -1 and frac 0.25, so the value is -1.25.
  return TDateTime(days < 0 ? days - frac : days + frac);
}

// Reads exactly n decimal digits at pos. Returns false when the text is too short or a character
// is not a digit, and then leaves *out untouched.
bool Digits(const std::string& s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

QString TDateTime::LongTimeFormat() {
  // Drops every unquoted 't' (Qt's time-zone letter) and keeps quoted text whole. Trimming then
  // removes the blank left in front of it, so "h:mm:ss AP t" becomes "h:mm:ss AP".
  QString f = QLocale().timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : f) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.trimmed();
}

QString TDateTime::ShortDateFormat() { return QLocale().dateFormat(QLocale::ShortFormat); }

TDateTime TDateTime::FromSystemTime(const SYSTEMTIME& st) {
  QDate d(st.wYear, st.wMonth, st.wDay);
  // An impossible date such as month 0 falls back to the base date, so only the time of day
  // survives.
  if (!d.isValid()) d = QDate(1899, 12, 30);
  int64_t ms = ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000LL + st.wMilliseconds;
  return FromParts(d, ms);
}

std::optional<TDateTime> TDateTime::FromIsoText(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  // The date part must be exactly YYYY-MM-DD. The p + 10 check makes sure text[p + 4] and text[p +
  // 7] exist before they are read.
  if (!Digits(text, p, 4, &y) || p + 10 > text.size() || text[p + 4] != '-' ||
      !Digits(text, p + 5, 2, &mo) || text[p + 7] != '-' || !Digits(text, p + 8, 2, &d))
    return std::nullopt;
  p += 10;
  // The time is optional. After a blank or 'T', exactly HH:MM must follow, while seconds and a
  // fraction may follow. The p + 3 check guards the read of text[p + 3].
  if (p < text.size() && (text[p] == ' ' || text[p] == 'T')) {
    if (!Digits(text, p + 1, 2, &h) || p + 3 >= text.size() || text[p + 3] != ':' ||
        !Digits(text, p + 4, 2, &mi))
      return std::nullopt;
    p += 6;
    if (p < text.size() && text[p] == ':') {
      if (!Digits(text, p + 1, 2, &s)) return std::nullopt;
      p += 3;
      if (p < text.size() && text[p] == '.') {
        ++p;
        // Fraction digits weigh 100, 10 and 1 ms. Any further digit gets weight 0, so ".1239"
        // gives 123 ms.
        int scale = 100;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
          ms += (text[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
      }
    }
  }
  while (p < text.size() && text[p] == ' ') ++p;
  // Anything other than trailing blanks after the parsed parts rejects the whole text.
  if (p != text.size()) return std::nullopt;
  QDate date(y, mo, d);
  // QDate rejects days such as 2023-02-30. Hours, minutes and seconds are checked here because
  // Digits accepts anything from 00 to 99.
  if (!date.isValid() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return FromParts(date, ((h * 60 + mi) * 60 + s) * 1000LL + ms);
}

SYSTEMTIME TDateTime::ToSystemTime() const {
  QDate d;
  int64_t ms = 0;
  Split(Value, &d, &ms);
  SYSTEMTIME st;
  int year = 0, month = 0, day = 0;
  d.getDate(&year, &month, &day);  // one calendar conversion for all three
  st.wYear = static_cast<uint16_t>(year);
  st.wMonth = static_cast<uint16_t>(month);
  st.wDay = static_cast<uint16_t>(day);
  // Qt numbers Monday 1 to Sunday 7, and modulo 7 turns this into SYSTEMTIME's Sunday 0.
  st.wDayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);
  st.wHour = static_cast<uint16_t>(ms / 3600000);
  st.wMinute = static_cast<uint16_t>(ms / 60000 % 60);
  st.wSecond = static_cast<uint16_t>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<uint16_t>(ms % 1000);
  return st;
}

QDateTime TDateTime::ToQDateTime() const {
  QDate d;
  int64_t ms = 0;
  Split(Value, &d, &ms);
  return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

std::string TDateTime::IsoText(char separator) const {
  SYSTEMTIME st = ToSystemTime();
  // The fast path needs every part to fit its two-digit pairs. A year above 9999 falls through to
  // snprintf.
  if (st.wYear <= 9999 && st.wMonth <= 99 && st.wDay <= 99 && st.wHour <= 99 && st.wMinute <= 99 &&
      st.wSecond <= 99) {
    // the common case without printf: imports format a date for every date value
    char out[19];
    auto two = [&](int at, unsigned v) {
      out[at] = static_cast<char>('0' + v / 10);
      out[at + 1] = static_cast<char>('0' + v % 10);
    };
    // The year is written as two pairs: 2024 becomes "20" and "24".
    two(0, st.wYear / 100);
    two(2, st.wYear % 100);
    out[4] = '-';
    two(5, st.wMonth);
    out[7] = '-';
    two(8, st.wDay);
    out[10] = separator;
    two(11, st.wHour);
    out[13] = ':';
    two(14, st.wMinute);
    out[16] = ':';
    two(17, st.wSecond);
    return std::string(out, 19);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u%c%02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, separator,
                st.wHour, st.wMinute, st.wSecond);
  return buf;
}

std::string TDateTime::ShortDateText() const {
  return QLocale().toString(ToQDateTime().date(), QLocale::ShortFormat).toStdString();
}

bool TDateTime::HasTimeOfDay() const {
  QDate date;
  int64_t ms = 0;
  Split(Value, &date, &ms);
  // Goes through Split like DisplayText does, so a value just under midnight that rounds to the
  // next day counts as having no time.
  return ms != 0;
}

std::string TDateTime::DisplayText() const {
  QDateTime dt = ToQDateTime();
  QString text = QLocale().toString(dt.date(), QLocale::ShortFormat);
  QTime t = dt.time();
  if (t != QTime(0, 0)) text += u' ' + QLocale().toString(t, LongTimeFormat());  // as HasTimeOfDay
  return text.toStdString();
}

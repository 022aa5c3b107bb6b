/*
 * FromDateTimeFormat walks a Qt format in runs of one letter and maps each run to Excel's token.
 * It copies quoted and unknown characters as literals, backslash-escaped unless plain, and drops
 * the time zone. DateTimeLength walks an Excel code the same way and adds up the widest output of
 * each token.
 */
#include "ExcelNumberFormat.h"

#include <algorithm>

namespace {

// Characters that Excel shows as they are in a format code; anything else is escaped.
bool PlainLiteral(QChar c) { return c == u' ' || c == u'/' || c == u'-' || c == u':' || c == u'.' || c == u','; }

void Literal(QChar c, std::string* out) {
  if (!PlainLiteral(c)) *out += '\\';
  *out += QString(c).toStdString();
}

}  // namespace

std::string ExcelNumberFormat::FromDateTimeFormat(const QString& f) {
  std::string out;
  for (qsizetype i = 0; i < f.size();) {
    const QChar c = f[i];
    if (c == u'\'') {  // quoted text; '' is a quote
      qsizetype j = i + 1;
      // A lone '' outside quotes is one quote character.
      if (j < f.size() && f[j] == u'\'') {
        Literal(c, &out);
        i = j + 1;
        continue;
      }
      // Inside quotes each character is a literal and '' is a quote; an unclosed quote runs to the
      // end of the format.
      for (; j < f.size(); ++j) {
        if (f[j] != u'\'') {
          Literal(f[j], &out);
        } else if (j + 1 < f.size() && f[j + 1] == u'\'') {
          Literal(f[j], &out);
          ++j;
        } else {
          break;
        }
      }
      i = j + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < f.size() && f[i + run] == c) ++run;
    std::string token;
    // Runs longer than Excel's tokens are capped: dddd and mmmm are the longest, and yyy counts as
    // yyyy.
    if (c == u'd') token = std::string(static_cast<size_t>(std::min<qsizetype>(run, 4)), 'd');
    else if (c == u'M') token = std::string(static_cast<size_t>(std::min<qsizetype>(run, 4)), 'm');
    else if (c == u'y') token = run >= 3 ? "yyyy" : "yy";
    else if (c == u'h' || c == u'H') token = run >= 2 ? "hh" : "h";
    else if (c == u'm') token = run >= 2 ? "mm" : "m";
    else if (c == u's') token = run >= 2 ? "ss" : "s";
    else if (c == u'z') token = "000";
    else if (c == u'A' || c == u'a') {
      // AP, ap, A, a: the half of the day
      const bool upper = c == u'A';
      // An A or a followed by P or p takes both letters; either way the code shows AM/PM.
      qsizetype n = 1;
      if (i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p')) n = 2;
      out += upper ? "AM/PM" : "am/pm";
      i += n;
      continue;
    } else if (c == u't') {
      // The time zone has no Excel code, so its letters are dropped.
      i += run;
      continue;
    } else {
      for (qsizetype k = 0; k < run; ++k) Literal(c, &out);
      i += run;
      continue;
    }
    out += token;
    i += run;
  }
  // A time zone left out may leave a blank at either end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  // For example, "dd.MM.yyyy HH:mm t" gives "dd.mm.yyyy hh:mm " before trimming and "dd.mm.yyyy
  // hh:mm" after.
  return out;
}

int ExcelNumberFormat::DateTimeLength(const std::string& code) {
  int length = 0;
  bool dateOrTime = false;
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '\\') {  // an escaped literal
      i += 2;
      ++length;
      continue;
    }
    if (c == '"') {  // quoted text
      const size_t end = code.find('"', i + 1);
      const size_t stop = end == std::string::npos ? code.size() : end;
      // Counted in UTF-16 units of the quoted text; an unclosed quote runs to the end.
      length += static_cast<int>(QString::fromUtf8(code.data() + i + 1, static_cast<qsizetype>(stop - i - 1)).size());
      i = stop + 1;
      continue;
    }
    if (c == '[') {  // a colour, a locale or an elapsed-time mark
      const size_t end = code.find(']', i);
      i = end == std::string::npos ? code.size() : end + 1;
      continue;
    }
    if (code.compare(i, 5, "AM/PM") == 0 || code.compare(i, 5, "am/pm") == 0) {
      dateOrTime = true;
      length += 2;
      i += 5;
      continue;
    }
    if (code.compare(i, 3, "A/P") == 0 || code.compare(i, 3, "a/p") == 0) {
      dateOrTime = true;
      length += 1;
      i += 3;
      continue;
    }
    size_t run = 1;
    while (i + run < code.size() && code[i + run] == c) ++run;
    // Setting bit 5 folds upper-case letters to lower case, so D, M, Y, H and S count as well.
    const char lower = static_cast<char>(c | 0x20);
    if (lower == 'd' || lower == 'm') {
      dateOrTime = true;
      length += run >= 4 ? 9 : run == 3 ? 3 : 2;  // "Wednesday", "September"; "Wed"; "31"
    } else if (lower == 'y') {
      dateOrTime = true;
      length += run >= 3 ? 4 : 2;
    } else if (lower == 'h' || lower == 's') {
      dateOrTime = true;
      length += 2;
    } else {
      length += static_cast<int>(run);  // digits ("000"), separators and blanks
    }
    i += run;
  }
  // For example, "dd.mm.yyyy hh:mm" counts 2+1+2+1+4+1+2+1+2 = 16, while "0.00" has no date part
  // and gives 0.
  return dateOrTime ? length : 0;
}

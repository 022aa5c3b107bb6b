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
      if (j < f.size() && f[j] == u'\'') {
        Literal(c, &out);
        i = j + 1;
        continue;
      }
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
      qsizetype n = 1;
      if (i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p')) n = 2;
      out += upper ? "AM/PM" : "am/pm";
      i += n;
      continue;
    } else if (c == u't') {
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
  return out;
}

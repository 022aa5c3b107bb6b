/*
 * Gives a field's value for the query's current record, read through the owning query by the
 * field's column index, and converts any value of the field to text, integer, float or date. The
 * As methods and DisplayText pass the current value to the matching Of method, which can also be
 * called on values of other rows. The field's declared type steers only StringOf and
 * DisplayTextOf. The numeric and date conversions follow the value's own alternative.
 */
#include "TField.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Exception.h"
#include "TADOQuery.h"

namespace {

// With %.15g, 0.1 + 0.2 prints "0.3" and 1e20 prints "1e+20". Only the first '.' is swapped for
// the locale's decimal point, so 3.5 prints "3,5" in a locale that uses a comma.
std::string PlainNumber(double d) {
  // Up to 15 significant digits, the shortest form, the user's decimal separator.
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string s = buf;
  QString point = QLocale().decimalPoint();
  if (point != QStringLiteral(".")) {
    size_t p = s.find('.');
    if (p != std::string::npos) s.replace(p, 1, point.toStdString());
  }
  return s;
}

bool TextToDouble(const std::string& text, double* out) {
  // Trims the text, treats every comma as a decimal point, drops one leading '+' because
  // from_chars rejects it, and requires the whole text to parse. So " 2,5 " gives 2.5, while
  // "2.5x" and "1,234.5" fail.
  std::string t = QString::fromStdString(text).trimmed().toStdString();
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return false;
  const char* b = t.data();
  if (*b == '+') ++b;
  auto r = std::from_chars(b, t.data() + t.size(), *out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

}  // namespace

TField::TField(TADOQuery* owner, int index, std::string name, TFieldType type, int size)
    : owner_(owner), index_(index), name_(std::move(name)), type_(type), size_(size) {}

const TFieldValue& TField::Value() const { return owner_->CurrentValue(index_); }
bool TField::IsNull() const { return IsNullValue(Value()); }
std::string TField::AsString() const { return StringOf(Value()); }
int32_t TField::AsInteger() const { return static_cast<int32_t>(IntegerOf(Value())); }
int64_t TField::AsLargeInt() const { return IntegerOf(Value()); }
double TField::AsFloat() const { return FloatOf(Value()); }
// Floats are rounded before the test, so 0.4 reads as false and 0.6 as true. The text "True" gives
// true.
bool TField::AsBoolean() const { return IntegerOf(Value()) != 0; }
TDateTime TField::AsDateTime() const { return DateTimeOf(Value()); }
std::string TField::DisplayText() const { return DisplayTextOf(Value()); }

std::string TField::StringOf(const TFieldValue& v) const {
  // Bytes come back raw. Text in a date or boolean field goes through DisplayTextOf, so an ISO
  // date appears in the user's format. Other texts come back unchanged, and numbers and nulls take
  // their display text, with null giving "".
  if (auto* b = std::get_if<TBlobValue>(&v)) return b->Bytes;
  if (type_ != ftDateTime && type_ != ftBoolean)
    if (auto* s = std::get_if<std::string>(&v)) return *s;
  return DisplayTextOf(v);
}

int64_t TField::IntegerOf(const TFieldValue& v) const {
  if (IsNullValue(v)) return 0;
  if (auto* n = std::get_if<int64_t>(&v)) return *n;
  // Floats round to the nearest integer, with halves going away from zero: 2.5 gives 3 and -2.5
  // gives -3.
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*d));
  if (auto* s = std::get_if<std::string>(&v)) {
    double d = 0;
    // A text counts only when it parses as a whole number: "12" and "12,0" give 12. "12.5" falls
    // through and, since it is neither True nor False, throws.
    if (TextToDouble(*s, &d) && std::floor(d) == d) return static_cast<int64_t>(d);
    QString t = QString::fromStdString(*s).trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return 1;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
    throw Exception("'" + *s + "' is not a valid integer value (field " + name_ + ")");
  }
  throw Exception("Binary data is not a valid integer value (field " + name_ + ")");
}

double TField::FloatOf(const TFieldValue& v) const {
  if (IsNullValue(v)) return 0;
  if (auto* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    double d = 0;
    if (TextToDouble(*s, &d)) return d;
    throw Exception("'" + *s + "' is not a valid floating point value (field " + name_ + ")");
  }
  throw Exception("Binary data is not a valid floating point value (field " + name_ + ")");
}

TDateTime TField::DateTimeOf(const TFieldValue& v) const {
  // Null becomes day 0, the base date itself.
  if (IsNullValue(v)) return TDateTime(0);
  if (auto* n = std::get_if<int64_t>(&v)) return TDateTime(static_cast<double>(*n));
  if (auto* d = std::get_if<double>(&v)) return TDateTime(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    if (auto dt = TDateTime::FromIsoText(*s)) return *dt;
    throw Exception("'" + *s + "' is not a valid date and time (field " + name_ + ")");
  }
  throw Exception("Binary data is not a valid date and time (field " + name_ + ")");
}

std::string TField::DisplayTextOf(const TFieldValue& v) const {
  if (IsNullValue(v)) return {};
  switch (type_) {
    case ftDateTime: {
      // A date field holding text is parsed as ISO. If parsing fails, the text is shown as it is
      // rather than raising.
      if (auto* s = std::get_if<std::string>(&v)) {
        auto dt = TDateTime::FromIsoText(*s);
        return dt ? dt->DisplayText() : *s;  // a text that is no date is shown as it is
      }
      return DateTimeOf(v).DisplayText();
    }
    case ftBoolean: {
      if (auto* s = std::get_if<std::string>(&v)) {
        double d = 0;
        // A boolean text that is not a number is shown as it is. Any nonzero number, such as "-1",
        // shows "True".
        if (!TextToDouble(*s, &d)) return *s;
        return d != 0 ? "True" : "False";
      }
      return FloatOf(v) != 0 ? "True" : "False";
    }
    // A blob field shows "(BLOB)" whatever its value; null has already returned "".
    case ftBlob: return "(BLOB)";
    default: break;
  }
  // Other field types are formatted by the value's own alternative.
  if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  if (auto* d = std::get_if<double>(&v)) return PlainNumber(*d);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return "(BLOB)";
}

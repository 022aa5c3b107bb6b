// A field of an open query: its name, type and size from the result's columns, and
// the value of the query's current record in the forms a caller asks for.
// Fields belong to their query and live until it closes.
//
// Conversions: AsString of a null is ""; of a date, boolean or number its display
// text; of bytes the bytes. AsInteger / AsFloat of a null are 0, of a text that is
// not a number raise Exception. AsDateTime of a null is 0 (30 December 1899); of an
// ISO text or a number (days since 1899-12-30) the date; else Exception.
// DisplayText is what a grid shows: dates in the user's short date and long time
// format, numbers plainly, booleans "True"/"False", null as "".
#pragma once

#include <cstdint>
#include <string>

#include "AdoConstants.h"
#include "TDateTime.h"
#include "TFieldValue.h"

class TADOQuery;

class TField {
 public:
  TField(TADOQuery* owner, int index, std::string name, TFieldType type, int size);

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }        // declared text length, else the byte width
  int Index() const { return index_; }      // 0-based position in the result
  int FieldNo() const { return index_ + 1; }

  bool IsNull() const;
  const TFieldValue& Value() const;  // of the current record; Exception when there is none
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  std::string DisplayText() const;

  // The same conversions for any value of this field (used for rows other than the current).
  std::string DisplayTextOf(const TFieldValue& v) const;
  std::string StringOf(const TFieldValue& v) const;
  int64_t IntegerOf(const TFieldValue& v) const;
  double FloatOf(const TFieldValue& v) const;
  TDateTime DateTimeOf(const TFieldValue& v) const;

 private:
  TADOQuery* owner_;
  int index_;
  std::string name_;
  TFieldType type_;
  int size_;
};

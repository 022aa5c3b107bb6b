// Writes a result in ADO's XML persistence format: the namespaces s, dt, rs and z;
// a schema with each column's name (names that are no XML name are written as "cN"
// with rs:name holding the real one), number, data type, length and nullability; then
// one z:row per record with its non-null values as attributes. UTF-8; dates as
// yyyy-mm-ddThh:mm:ss; booleans True/False; binary as bin.hex. An existing file is
// deleted first; the new one is written under a temporary name and renamed when
// complete, so a failure leaves no half-written file at the path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AdoResult.h"
#include "TField.h"

class AdoXmlWriter {
 public:
  using RowReader = std::function<const std::vector<TFieldValue>&(int row)>;
  static void Write(const std::string& path, const std::vector<AdoColumn>& columns,
                    const std::vector<const TField*>& fields, int rowCount, const RowReader& readRow);
};

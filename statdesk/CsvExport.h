// The CSV export of a job grid: one line per record of the query, from its first
// record on, with the display texts of the visible columns separated by commas; no
// header line. A value that holds a comma, a double quote, a carriage return or a line
// feed is enclosed in double quotes with its inner quotes doubled (RFC 4180), so that
// every reader finds one field per column; every other value is written as it is.
// Every line ends with CR LF. The query is left on its last record. The file is written whole or not at all; Exception on failure (a closed
// query: "Cannot perform this operation on a closed dataset").
#pragma once

#include <string>
#include <vector>

#include "ExportColumns.h"

class TADOQuery;

class CsvExport {
 public:
  static void Write(const std::string& path, const std::vector<ExportColumn>& columns, TADOQuery& query);
  // A value as it stands in a line (see above).
  static std::string Field(const std::string& text);
};

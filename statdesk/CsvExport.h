// The CSV export of a job grid: one line per record of the query, from its first
// record on, with the display texts of the visible columns separated by commas; no
// header line, no quoting or escaping (a comma or a line break inside a value goes
// into the file as it is). Every line ends with CR LF. The query is left on its last
// record. The file is written whole or not at all; Exception on failure (a closed
// query: "Cannot perform this operation on a closed dataset").
#pragma once

#include <string>
#include <vector>

#include "ExportColumns.h"

class TADOQuery;

class CsvExport {
 public:
  static void Write(const std::string& path, const std::vector<ExportColumn>& columns, TADOQuery& query);
};

// Writes worksheets as an Excel workbook (.xlsx) through libxlsxwriter in its
// constant-memory mode: every cell's text or number with its number format, font
// size, bold and borders, the fitted column widths and row heights (rows with a
// larger font grow as Excel grows them). The file is written under a temporary name
// in the same folder, created with an ordinary new file's mode, and renamed when
// complete, so a failure leaves nothing at the path; Exception with the reason.
#pragma once

#include <string>
#include <vector>

class ExcelSheet;

class XlsxFile {
 public:
  static void Write(const std::string& path, const std::vector<const ExcelSheet*>& sheets);
};

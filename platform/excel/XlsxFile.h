// Writes worksheets as an Excel workbook (.xlsx) through libxlsxwriter: every cell's
// text with its font size, bold and borders, the fitted column widths and row
// heights (rows with a larger font grow as Excel grows them). Texts are written as
// text. The file is written under a temporary name in the same folder and renamed
// when complete, so a failure leaves nothing at the path; Exception with the reason.
#pragma once

#include <string>
#include <vector>

class ExcelSheet;

class XlsxFile {
 public:
  static void Write(const std::string& path, const std::vector<const ExcelSheet*>& sheets);
};

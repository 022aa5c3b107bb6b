// A1-style cell addresses: column letters ("A" to "XFD") and a row number (1 to
// 1048576), as Excel takes them, upper or lower case, with optional "$" marks.
// Rows and columns are 0-based here.
#pragma once

#include <string>

struct ExcelCellRef {
  int Row = 0;
  int Column = 0;
};

class ExcelAddress {
 public:
  static constexpr int MaxRows = 1048576;
  static constexpr int MaxColumns = 16384;

  // Exception for a text that is no single cell address.
  static ExcelCellRef Parse(const std::string& address);
  // "A1" for row 0, column 0.
  static std::string Text(int row, int column);
  static std::string ColumnLetters(int column);
};

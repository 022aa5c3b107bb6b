// Reads back the .xlsx files the Excel stand-in writes, for the tests: the zip
// container (stored or deflated entries) through zlib, then the workbook's sheet
// names, shared and inline strings, numbers, cell styles (font size, bold, border
// styles per edge, number format),
// column widths and row heights with Qt's XML reader. Only what the tests check.
#pragma once

#include <map>
#include <string>
#include <vector>

struct XlsxCell {
  std::string Text;           // a number cell's value as written
  bool IsNumber = false;      // a number (or date) cell with a value
  double Number = 0;
  std::string NumberFormat;   // the format code, "General" for the general one
  double FontSize = 11;
  bool Bold = false;
  std::string Left, Right, Top, Bottom;  // border style names, "" for none
};

struct XlsxSheet {
  std::string Name;
  std::map<std::string, XlsxCell> Cells;  // by address, "A1"
  std::map<int, double> ColumnWidths;     // 0-based column
  std::map<int, double> RowHeights;       // 0-based row
  int Rows = 0;                           // highest row number that has a cell
  int Columns = 0;                        // highest column number that has a cell

  const XlsxCell* At(const std::string& address) const;
  std::string Text(const std::string& address) const;
};

class XlsxReader {
 public:
  // The entries of a zip file by name; std::runtime_error when it is no zip.
  static std::map<std::string, std::string> Unzip(const std::string& path);
  static std::vector<XlsxSheet> Read(const std::string& path);
};

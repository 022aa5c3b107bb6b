// The content of one worksheet: its name, the cells that were written or formatted
// (a text or a number, the number format, font size, bold, the edges with a border,
// their weight and line style), and
// the column widths and row heights that were fitted. Plain data; the range item
// fills it and XlsxFile writes it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExcelTypes.h"

struct ExcelCell {
  std::string Text;          // of a text cell
  bool IsNumber = false;     // a number cell (a date is a number of days with a date format)
  double Number = 0;
  uint16_t NumberFormat = 0;  // index into the sheet's NumberFormats
  bool Written = false;       // whether the cell was given a value or a format
  float FontSize = 0;         // 0: the workbook's default (11 points)
  bool Bold = false;
  uint8_t Borders = 0;        // TOpXlBorders
  TOpXlBorderWeight BorderWeight = xlbwThin;
  TOpXlBorderLineStyle BorderStyle = xlblsContinuous;
};

class ExcelSheet {
 public:
  static constexpr double DefaultFontSize = 11;
  static constexpr double DefaultRowHeight = 15;     // points, for the default font
  static constexpr double DefaultColumnWidth = 8.43;  // characters

  explicit ExcelSheet(std::string name) : Name(std::move(name)) {}

  std::string Name;
  // Rows by 0-based number, each with its cells by 0-based column (cells never written
  // have Written false).
  std::vector<std::vector<ExcelCell>> Rows;
  std::vector<std::string> NumberFormats{std::string()};  // 0: the general format
  std::map<int, double> ColumnWidths;                      // fitted columns, in characters
  std::map<int, double> RowHeights;                        // fitted rows, in points

  // The cell, marked written.
  ExcelCell& At(int row, int column);
  const ExcelCell* Find(int row, int column) const;
  // The index of a number format code, added when new.
  uint16_t NumberFormatIndex(const std::string& code);

  // Width in characters that shows the cell's text; height in points for its font.
  static double FittedWidth(const ExcelCell& cell);
  static double FittedHeight(const ExcelCell& cell);
};

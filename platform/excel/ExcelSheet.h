// The content of one worksheet: its name, the cells that were written or formatted
// (text, font size, bold, the edges with a border, their weight and line style), and
// the column widths and row heights that were fitted. Plain data; the range item
// fills it and XlsxFile writes it.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "ExcelTypes.h"

struct ExcelCell {
  std::string Text;
  double FontSize = 0;  // 0: the workbook's default (11 points)
  bool Bold = false;
  TOpXlBorders Borders = 0;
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
  std::map<std::pair<int, int>, ExcelCell> Cells;  // (row, column), 0-based
  std::map<int, double> ColumnWidths;              // fitted columns, in characters
  std::map<int, double> RowHeights;                // fitted rows, in points

  ExcelCell& At(int row, int column) { return Cells[{row, column}]; }
  const ExcelCell* Find(int row, int column) const;

  // Width in characters that shows the cell's text; height in points for its font.
  static double FittedWidth(const ExcelCell& cell);
  static double FittedHeight(const ExcelCell& cell);
};

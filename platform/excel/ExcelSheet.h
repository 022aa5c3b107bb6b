// One worksheet as it fills: its name, the row being written (its cells written or
// formatted: a text or a number, the number format, font size, bold, the edges with a
// border, their weight and line style; the row's fitted height), the number formats
// and the fitted column widths. Rows are filled from top to bottom: when a later row
// begins, the finished one goes to the workbook's file, and an earlier row can no
// longer be changed. The range item fills it.
// A column that holds date or time cells is at least as wide as their format shows
// them (Excel and LibreOffice show "###" for a date that does not fit); other columns
// keep the width they were fitted to, or the default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExcelTypes.h"

class XlsxFile;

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

  // A new worksheet of the file.
  ExcelSheet(std::string name, XlsxFile& file);

  std::string Name;
  std::vector<std::string> NumberFormats{std::string()};  // 0: the general format
  std::map<int, double> ColumnWidths;                      // fitted columns, in characters

  // The cell (0-based), marked written; Exception for a row above the current one.
  ExcelCell& At(int row, int column);
  // A written cell of the current row, or null.
  const ExcelCell* Find(int row, int column) const;
  // The fitted height of the current row, in points.
  void SetRowHeight(double points) { height_ = points; }
  // Writes the current row and the column widths to the file.
  void Finish();
  // The index of a number format code, added when new.
  uint16_t NumberFormatIndex(const std::string& code);

  // Width in characters that shows the cell's text; height in points for its font.
  static double FittedWidth(const ExcelCell& cell);
  static double FittedHeight(const ExcelCell& cell);
  // Width in characters that shows a number cell in its date or time format; 0 for a
  // text cell or a number that is no date or time.
  static double DateTimeWidth(const ExcelCell& cell, const std::string& numberFormat);
  // The width a column gets in the file: fitted or default, widened for its dates.
  double FinalWidth(int column) const;

 private:
  void WriteRow();

  XlsxFile& file_;
  int number_;
  int row_ = -1;
  std::vector<ExcelCell> cells_;  // of row_, by column (Written false where not written)
  double height_ = 0;
  std::map<int, double> dateWidths_;  // columns with date or time cells: the width they need
};

// The range item of a worksheet: a cursor that is moved from cell to cell by its
// address; the value and formatting set after a move apply to that cell. Fitting
// sets the height of the cell's row and the width of the cell's column from that
// cell's content alone. Every call raises Exception when Excel was disconnected or
// the workbook closed, and for an address that is not a single cell.
#pragma once

#include <string>

#include "ExcelAddress.h"
#include "ExcelTypes.h"

class TOpExcelWorksheet;
struct ExcelCell;

class TOpExcelRange {
 public:
  explicit TOpExcelRange(TOpExcelWorksheet* worksheet);

  void SetAddress(const std::string& address);
  const std::string& Address() const { return address_; }

  // The cell's value as a text (a text cell) or as a number (a number cell; a date is
  // the number of days since 30 December 1899 shown in a date format).
  void SetSimpleText(const std::string& text);
  std::string SimpleText() const;
  void SetValue(double number);
  // Excel's number format code of the cell ("" the general format).
  void SetNumberFormat(const std::string& format);
  void SetFontSize(double points);
  void SetFontAttributes(TOpXlFontAttributes attributes);
  void SetBorders(TOpXlBorders borders);
  void SetBorderLineWeight(TOpXlBorderWeight weight);
  void SetBorderStyle(TOpXlBorderLineStyle style);
  void AutoFitRows();
  void AutoFitColumns();

 private:
  ExcelCell& Cell();

  TOpExcelWorksheet* worksheet_;
  std::string address_ = "A1";
  ExcelCellRef at_;
};

/*
 * Moves a cursor over one worksheet and writes each value or format straight into the cell of that
 * sheet's current row. Every setter goes through Cell, which checks that the workbook is open and
 * connected and marks the cell written. SetAddress parses the address before storing it, so a bad
 * address leaves the previous cell selected. Fitting reads only the one cell and sets its row's
 * height or its column's width.
 */
#include "TOpExcelRange.h"

#include <cmath>

#include "ExcelSheet.h"
#include "TOpExcelWorksheet.h"

TOpExcelRange::TOpExcelRange(TOpExcelWorksheet* worksheet) : worksheet_(worksheet) {}

ExcelCell& TOpExcelRange::Cell() {
  worksheet_->RequireOpen();
  // By ExcelSheet's rule, a row above the sheet's current one raises Exception, so a range must
  // move down the sheet.
  return worksheet_->Sheet().At(at_.Row, at_.Column);
}

void TOpExcelRange::SetAddress(const std::string& address) {
  worksheet_->RequireOpen();
  at_ = ExcelAddress::Parse(address);
  address_ = address;
}

void TOpExcelRange::SetSimpleText(const std::string& text) {
  ExcelCell& cell = Cell();
  cell.Text = text;
  cell.IsNumber = false;
}

void TOpExcelRange::SetValue(double number) {
  // NaN and infinities are refused before Cell is reached, so a failed call leaves the cell
  // untouched and unmarked.
  if (!std::isfinite(number)) throw Exception("A cell takes no infinite number");
  ExcelCell& cell = Cell();
  // The text is cleared so that SimpleText reads "" for a number cell.
  cell.Text.clear();
  cell.IsNumber = true;
  cell.Number = number;
}

void TOpExcelRange::SetNumberFormat(const std::string& format) {
  ExcelCell& cell = Cell();
  cell.NumberFormat = worksheet_->Sheet().NumberFormatIndex(format);
}

std::string TOpExcelRange::SimpleText() const {
  worksheet_->RequireOpen();
  // Find returns only written cells of the current row, so an untouched cell, or a cell of an
  // earlier row, reads as "".
  const ExcelCell* cell = worksheet_->Sheet().Find(at_.Row, at_.Column);
  return cell ? cell->Text : std::string();
}

void TOpExcelRange::SetFontSize(double points) {
  // The negated range test also refuses NaN, which fails both comparisons.
  if (!(points >= 1 && points <= 409)) throw Exception("Font size out of range");
  Cell().FontSize = static_cast<float>(points);
}

void TOpExcelRange::SetFontAttributes(TOpXlFontAttributes attributes) {
  // Only the bold bit is kept, so a set without bold clears a bold set earlier.
  Cell().Bold = (attributes & xlfaBold) != 0;
}

void TOpExcelRange::SetBorders(TOpXlBorders borders) {
  Cell().Borders = static_cast<uint8_t>(borders & (xlbLeft | xlbRight | xlbTop | xlbBottom));
}

void TOpExcelRange::SetBorderLineWeight(TOpXlBorderWeight weight) { Cell().BorderWeight = weight; }

void TOpExcelRange::SetBorderStyle(TOpXlBorderLineStyle style) { Cell().BorderStyle = style; }

void TOpExcelRange::AutoFitRows() {
  ExcelCell& cell = Cell();
  // This replaces any earlier fit of the row, even a taller one.
  worksheet_->Sheet().SetRowHeight(ExcelSheet::FittedHeight(cell));
}

void TOpExcelRange::AutoFitColumns() {
  ExcelCell& cell = Cell();
  // This overwrites the column's earlier fit; FinalWidth may still widen it for date cells.
  worksheet_->Sheet().ColumnWidths[at_.Column] = ExcelSheet::FittedWidth(cell);
}

/*
 * Writes a sheet to XlsxFile one row at a time, so rows must come in ascending order. At buffers
 * the current row in cells_ and flushes it through WriteRow when a later row is asked for. Each
 * flush also records the widest date or time value per column. Finish flushes the last row, closes
 * the sheet and sets the column widths.
 */
#include "ExcelSheet.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <set>

#include "ExcelAddress.h"
#include "ExcelNumberFormat.h"
#include "Exception.h"
#include "XlsxFile.h"

ExcelSheet::ExcelSheet(std::string name, XlsxFile& file)
    : Name(std::move(name)), file_(file), number_(file.AddSheet(Name)) {}

ExcelCell& ExcelSheet::At(int row, int column) {
  // Flushed rows cannot be revisited; asking for the current row again returns its buffered cells.
  if (row < row_) throw Exception("Row " + std::to_string(row + 1) + " is written already");
  if (row > row_) {
    WriteRow();
    row_ = row;
  }
  const auto c = static_cast<size_t>(column);
  if (c >= cells_.size()) cells_.resize(c + 1);
  ExcelCell& cell = cells_[c];
  cell.Written = true;
  return cell;
}

const ExcelCell* ExcelSheet::Find(int row, int column) const {
  const auto c = static_cast<size_t>(column);
  // Only cells of the buffered row that At handed out are found.
  if (row != row_ || column < 0 || c >= cells_.size() || !cells_[c].Written) return nullptr;
  return &cells_[c];
}

void ExcelSheet::WriteRow() {
  // A negative row_ means no row has been started, so nothing goes to the file.
  if (row_ >= 0) file_.WriteRow(number_, row_, cells_, NumberFormats, height_);
  for (size_t c = 0; c < cells_.size(); ++c) {
    const ExcelCell& cell = cells_[c];
    if (!cell.Written || !cell.IsNumber || cell.NumberFormat == 0) continue;
    const double width = DateTimeWidth(cell, NumberFormats.at(cell.NumberFormat));
    // A column met for the first time starts at 0, so the largest width wins.
    double& needed = dateWidths_[static_cast<int>(c)];
    needed = std::max(needed, width);
  }
  // The next row of a grid has as many cells: the room is kept.
  for (ExcelCell& cell : cells_) cell = ExcelCell();
  height_ = 0;
}

void ExcelSheet::Finish() {
  WriteRow();
  // After this, At for any row below MaxRows throws, because that row counts as written.
  row_ = ExcelAddress::MaxRows;
  std::set<int> columns;
  for (const auto& [column, width] : ColumnWidths) columns.insert(column);
  for (const auto& [column, width] : dateWidths_)
    if (width > DefaultColumnWidth) columns.insert(column);
  for (int column : columns) file_.SetColumnWidth(number_, column, FinalWidth(column));
}

double ExcelSheet::FinalWidth(int column) const {
  const auto fitted = ColumnWidths.find(column);
  double width = fitted == ColumnWidths.end() ? DefaultColumnWidth : fitted->second;
  if (const auto dates = dateWidths_.find(column); dates != dateWidths_.end()) width = std::max(width, dates->second);
  return width;
}

uint16_t ExcelSheet::NumberFormatIndex(const std::string& code) {
  for (size_t i = 0; i < NumberFormats.size(); ++i)
    if (NumberFormats[i] == code) return static_cast<uint16_t>(i);
  // Indices must fit uint16_t, so at most 0xFFFF distinct codes are kept; a code already listed
  // reuses its index.
  if (NumberFormats.size() >= 0xFFFF) throw Exception("Too many number formats in one sheet");
  NumberFormats.push_back(code);
  return static_cast<uint16_t>(NumberFormats.size() - 1);
}

namespace {
double Size(const ExcelCell& cell) { return cell.FontSize > 0 ? cell.FontSize : ExcelSheet::DefaultFontSize; }
}  // namespace

double ExcelSheet::FittedWidth(const ExcelCell& cell) {
  // Character units of the default font; a larger or bold font takes more room. The
  // longest line counts when the text holds line breaks.
  qsizetype longest = 0;
  for (const QString& line : QString::fromStdString(cell.Text).split(u'\n'))
    longest = std::max(longest, line.size());
  if (longest == 0) return DefaultColumnWidth;
  double width = static_cast<double>(longest) * Size(cell) / DefaultFontSize;
  if (cell.Bold) width *= 1.1;
  // For example, 10 characters at twice the default size in bold give 10*2*1.1 = 22, plus 1 = 23;
  // the result never goes above 255.
  return std::min(255.0, width + 1.0);
}

double ExcelSheet::DateTimeWidth(const ExcelCell& cell, const std::string& numberFormat) {
  if (!cell.IsNumber) return 0;
  const int length = ExcelNumberFormat::DateTimeLength(numberFormat);
  if (length == 0) return 0;
  // Letters and the wider digits of some faces take more room than the default
  // font's digit, which is the unit of a width; a cell's padding besides.
  double width = length * 1.2 * Size(cell) / DefaultFontSize;
  if (cell.Bold) width *= 1.1;
  // For example, "dd.mm.yyyy hh:mm" (length 16) at default size, not bold, gives 16*1.2 = 19.2,
  // plus 2 = 21.2.
  return std::min(255.0, width + 2.0);
}

double ExcelSheet::FittedHeight(const ExcelCell& cell) {
  const auto lines = std::max<qsizetype>(1, QString::fromStdString(cell.Text).count(u'\n') + 1);
  // Each line break adds a line of DefaultRowHeight scaled by the font size; the result is capped
  // at 409.
  return std::min(409.0, DefaultRowHeight * Size(cell) / DefaultFontSize * static_cast<double>(lines));
}

#include "ExcelSheet.h"

#include <QString>
#include <QStringList>

#include <algorithm>

#include "Exception.h"

ExcelCell& ExcelSheet::At(int row, int column) {
  const auto r = static_cast<size_t>(row), c = static_cast<size_t>(column);
  if (r >= Rows.size()) {
    // A grid's rows are alike: a new row makes room for as many cells as the last one.
    const size_t width = Rows.empty() ? 0 : Rows.back().size();
    Rows.resize(r + 1);
    Rows[r].reserve(width);
  }
  std::vector<ExcelCell>& cells = Rows[r];
  if (c >= cells.size()) cells.resize(c + 1);
  ExcelCell& cell = cells[c];
  cell.Written = true;
  return cell;
}

const ExcelCell* ExcelSheet::Find(int row, int column) const {
  const auto r = static_cast<size_t>(row), c = static_cast<size_t>(column);
  if (row < 0 || column < 0 || r >= Rows.size() || c >= Rows[r].size() || !Rows[r][c].Written) return nullptr;
  return &Rows[r][c];
}

uint16_t ExcelSheet::NumberFormatIndex(const std::string& code) {
  for (size_t i = 0; i < NumberFormats.size(); ++i)
    if (NumberFormats[i] == code) return static_cast<uint16_t>(i);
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
  return std::min(255.0, width + 1.0);
}

double ExcelSheet::FittedHeight(const ExcelCell& cell) {
  const auto lines = std::max<qsizetype>(1, QString::fromStdString(cell.Text).count(u'\n') + 1);
  return std::min(409.0, DefaultRowHeight * Size(cell) / DefaultFontSize * static_cast<double>(lines));
}

#include "ExcelSheet.h"

#include <QString>
#include <QStringList>

#include <algorithm>

const ExcelCell* ExcelSheet::Find(int row, int column) const {
  auto it = Cells.find({row, column});
  return it == Cells.end() ? nullptr : &it->second;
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

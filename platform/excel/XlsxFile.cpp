#include "XlsxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include <xlsxwriter.h>

#include "ExcelSheet.h"
#include "Exception.h"

namespace {

constexpr int kMaxCellText = 32767;  // characters Excel keeps in a cell

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Valid UTF-8 and at most the characters a cell holds.
std::string CellText(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (s.size() > kMaxCellText) s.truncate(kMaxCellText);
  return s.toStdString();
}

uint8_t BorderType(TOpXlBorderWeight weight, TOpXlBorderLineStyle style) {
  switch (style) {
    case xlblsNone: return LXW_BORDER_NONE;
    case xlblsDash: return weight >= xlbwMedium ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case xlblsDot: return LXW_BORDER_DOTTED;
    case xlblsDouble: return LXW_BORDER_DOUBLE;
    case xlblsContinuous:
    default: break;
  }
  switch (weight) {
    case xlbwHairline: return LXW_BORDER_HAIR;
    case xlbwMedium: return LXW_BORDER_MEDIUM;
    case xlbwThick: return LXW_BORDER_THICK;
    case xlbwThin:
    default: return LXW_BORDER_THIN;
  }
}

using FormatKey = std::tuple<double, bool, TOpXlBorders, uint8_t>;

class Formats {
 public:
  explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}

  // Null for a cell with the default look.
  lxw_format* For(const ExcelCell& cell) {
    const uint8_t border =
        cell.Borders ? BorderType(cell.BorderWeight, cell.BorderStyle) : static_cast<uint8_t>(LXW_BORDER_NONE);
    const TOpXlBorders edges = border == LXW_BORDER_NONE ? 0 : cell.Borders;
    const FormatKey key{cell.FontSize, cell.Bold, edges, border};
    if (cell.FontSize <= 0 && !cell.Bold && edges == 0) return nullptr;
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    lxw_format* f = workbook_add_format(workbook_);
    if (!f) throw Exception("Out of memory for a cell format");
    if (cell.FontSize > 0) format_set_font_size(f, cell.FontSize);
    if (cell.Bold) format_set_bold(f);
    if (edges & xlbLeft) format_set_left(f, border);
    if (edges & xlbRight) format_set_right(f, border);
    if (edges & xlbTop) format_set_top(f, border);
    if (edges & xlbBottom) format_set_bottom(f, border);
    cache_.emplace(key, f);
    return f;
  }

 private:
  lxw_workbook* workbook_;
  std::map<FormatKey, lxw_format*> cache_;
};

void Check(lxw_error error, const std::string& what) {
  if (error != LXW_NO_ERROR) throw Exception(what + ": " + lxw_strerror(error));
}

void WriteSheet(lxw_workbook* workbook, Formats& formats, const ExcelSheet& sheet, int number) {
  std::string name = QString::fromStdString(sheet.Name).left(31).toStdString();
  if (name.empty() || workbook_validate_sheet_name(workbook, name.c_str()) != LXW_NO_ERROR)
    name = "Sheet" + std::to_string(number);
  lxw_worksheet* ws = workbook_add_worksheet(workbook, name.c_str());
  if (!ws) throw Exception("Cannot add the worksheet " + name);

  for (const auto& [column, width] : sheet.ColumnWidths)
    Check(worksheet_set_column(ws, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr),
          "Column width");

  // Row heights: the fitted ones, and rows whose larger font Excel would grow them for.
  std::map<int, double> heights;
  for (const auto& [at, cell] : sheet.Cells)
    if (cell.FontSize > ExcelSheet::DefaultFontSize && !cell.Text.empty())
      heights[at.first] = std::max(heights[at.first], ExcelSheet::FittedHeight(cell));
  for (const auto& [row, height] : sheet.RowHeights) heights[row] = height;
  for (const auto& [row, height] : heights)
    Check(worksheet_set_row(ws, static_cast<lxw_row_t>(row), height, nullptr), "Row height");

  for (const auto& [at, cell] : sheet.Cells) {
    const auto row = static_cast<lxw_row_t>(at.first);
    const auto col = static_cast<lxw_col_t>(at.second);
    lxw_format* f = formats.For(cell);
    if (!cell.Text.empty())
      Check(worksheet_write_string(ws, row, col, CellText(cell.Text).c_str(), f), "Cell " + std::to_string(row + 1));
    else if (f)
      Check(worksheet_write_blank(ws, row, col, f), "Cell " + std::to_string(row + 1));
  }
}

}  // namespace

void XlsxFile::Write(const std::string& path, const std::vector<const ExcelSheet*>& sheets) {
  const std::string folder = FolderOf(path);
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (base.empty()) throw Exception("No file name in \"" + path + "\"");
  std::string temp = folder + "/." + base + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw Exception("Cannot create a file in " + folder + ": " + std::strerror(errno));
  ::close(fd);

  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  std::string tmpdir = folder;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_FALSE;
  lxw_workbook* workbook = workbook_new_opt(temp.c_str(), &options);
  if (!workbook) {
    ::unlink(temp.c_str());
    throw Exception("Cannot start the workbook " + path);
  }
  try {
    Formats formats(workbook);
    int number = 0;
    for (const ExcelSheet* sheet : sheets) WriteSheet(workbook, formats, *sheet, ++number);
    if (sheets.empty() && !workbook_add_worksheet(workbook, nullptr)) throw Exception("Cannot add a worksheet");
  } catch (...) {
    workbook_close(workbook);
    ::unlink(temp.c_str());
    throw;
  }
  const lxw_error closed = workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    ::unlink(temp.c_str());
    throw Exception("Cannot write " + path + ": " + lxw_strerror(closed));
  }
  // An ordinary file of the user, as a new file gets (mkstemp made it private).
  const mode_t mask = umask(0);
  umask(mask);
  ::chmod(temp.c_str(), 0666 & ~mask);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Exception("Cannot write " + path + ": " + std::strerror(err));
  }
}

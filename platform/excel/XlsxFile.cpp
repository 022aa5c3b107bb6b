#include "XlsxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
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
  bool ascii = text.size() <= kMaxCellText;
  for (size_t i = 0; ascii && i < text.size(); ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) return text;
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

using FormatKey = std::tuple<double, bool, TOpXlBorders, uint8_t, std::string>;

class Formats {
 public:
  explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}

  // Null for a cell with the default look.
  lxw_format* For(const ExcelCell& cell, const std::string& numberFormat) {
    const uint8_t border =
        cell.Borders ? BorderType(cell.BorderWeight, cell.BorderStyle) : static_cast<uint8_t>(LXW_BORDER_NONE);
    const TOpXlBorders edges = border == LXW_BORDER_NONE ? 0 : cell.Borders;
    if (cell.FontSize <= 0 && !cell.Bold && edges == 0 && numberFormat.empty()) return nullptr;
    // The last cell's format again (a row of a grid repeats its columns' formats).
    if (last_ && cell.FontSize == lastCell_.FontSize && cell.Bold == lastCell_.Bold && edges == lastEdges_ &&
        border == lastBorder_ && numberFormat == lastNumberFormat_)
      return last_;
    FormatKey key{cell.FontSize, cell.Bold, edges, border, numberFormat};
    auto it = cache_.find(key);
    if (it != cache_.end()) return Remember(cell, numberFormat, edges, border, it->second);
    lxw_format* f = workbook_add_format(workbook_);
    if (!f) throw Exception("Out of memory for a cell format");
    if (cell.FontSize > 0) format_set_font_size(f, cell.FontSize);
    if (cell.Bold) format_set_bold(f);
    if (edges & xlbLeft) format_set_left(f, border);
    if (edges & xlbRight) format_set_right(f, border);
    if (edges & xlbTop) format_set_top(f, border);
    if (edges & xlbBottom) format_set_bottom(f, border);
    if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
    cache_.emplace(std::move(key), f);
    return Remember(cell, numberFormat, edges, border, f);
  }

 private:
  lxw_format* Remember(const ExcelCell& cell, const std::string& numberFormat, TOpXlBorders edges, uint8_t border,
                       lxw_format* f) {
    lastCell_.FontSize = cell.FontSize;
    lastCell_.Bold = cell.Bold;
    lastNumberFormat_ = numberFormat;
    lastEdges_ = edges;
    lastBorder_ = border;
    last_ = f;
    return f;
  }

  lxw_workbook* workbook_;
  std::map<FormatKey, lxw_format*> cache_;
  ExcelCell lastCell_;
  std::string lastNumberFormat_;
  TOpXlBorders lastEdges_ = 0;
  uint8_t lastBorder_ = 0;
  lxw_format* last_ = nullptr;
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
  for (size_t row = 0; row < sheet.Rows.size(); ++row)
    for (const ExcelCell& cell : sheet.Rows[row])
      if (cell.Written && cell.FontSize > ExcelSheet::DefaultFontSize && !cell.Text.empty())
        heights[static_cast<int>(row)] = std::max(heights[static_cast<int>(row)], ExcelSheet::FittedHeight(cell));
  for (const auto& [row, height] : sheet.RowHeights) heights[row] = height;

  // Constant-memory mode writes each row when the next one begins, so everything goes
  // in row order: a row's height, then its cells from left to right.
  auto height = heights.begin();
  const auto heightsUpTo = [&](int row) {
    for (; height != heights.end() && height->first <= row; ++height)
      Check(worksheet_set_row(ws, static_cast<lxw_row_t>(height->first), height->second, nullptr), "Row height");
  };
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    heightsUpTo(static_cast<int>(r));
    const auto row = static_cast<lxw_row_t>(r);
    const std::vector<ExcelCell>& cells = sheet.Rows[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      const ExcelCell& cell = cells[c];
      if (!cell.Written) continue;
      const auto col = static_cast<lxw_col_t>(c);
      lxw_format* f = formats.For(cell, sheet.NumberFormats.at(cell.NumberFormat));
      lxw_error error = LXW_NO_ERROR;
      if (cell.IsNumber)
        error = worksheet_write_number(ws, row, col, cell.Number, f);
      else if (!cell.Text.empty())
        error = worksheet_write_string(ws, row, col, CellText(cell.Text).c_str(), f);
      else if (f)
        error = worksheet_write_blank(ws, row, col, f);
      if (error != LXW_NO_ERROR) Check(error, "Cell " + std::to_string(row + 1));
    }
  }
  heightsUpTo(std::numeric_limits<int>::max());
}

// An empty new file beside the final one, with a name of its own. It is created with
// the mode of an ordinary new file (0666 less the process's umask, which the system
// applies), so the finished workbook needs no change of mode.
std::string CreateTemporaryFile(const std::string& folder, const std::string& base) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    const std::string temp = folder + "/." + base + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) break;
  }
  throw Exception("Cannot create a file in " + folder + ": " + std::strerror(errno));
}

}  // namespace

void XlsxFile::Write(const std::string& path, const std::vector<const ExcelSheet*>& sheets) {
  const std::string folder = FolderOf(path);
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (base.empty()) throw Exception("No file name in \"" + path + "\"");
  const std::string temp = CreateTemporaryFile(folder, base);

  lxw_workbook_options options{};
  // Rows go to the file as they are written, not into a model of the whole sheet.
  options.constant_memory = LXW_TRUE;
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
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Exception("Cannot write " + path + ": " + std::strerror(err));
  }
}

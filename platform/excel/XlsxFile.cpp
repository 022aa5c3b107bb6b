/*
 * Writes a workbook with libxlsxwriter in constant-memory mode inside a private folder that
 * mkdtemp creates under Qt's temp path, then moves the finished file to its destination. AddSheet
 * registers sheets, and WriteRow fills them row by row, turning each written cell's look into a
 * shared lxw_format through Formats. Save closes the libxlsxwriter workbook, which writes the zip.
 * It then renames the file into place or, across file systems, copies it beside the target and
 * renames it there. Destroying an unsaved file frees the workbook and removes the folder.
 */
#include "XlsxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include <xlsxwriter.h>

#include "ExcelSheet.h"
#include "Exception.h"

namespace {

// Longer texts are cut to this many UTF-16 units, the count that QString::size gives.
constexpr int kMaxCellText = 32767;  // characters Excel keeps in a cell

// For example, "/tmp/a.xlsx" gives "/tmp", "a.xlsx" gives ".", and "/a.xlsx" gives "/".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Valid UTF-8 and at most the characters a cell holds.
std::string CellText(const std::string& text) {
  // Pure ASCII within the limit passes unchanged. Anything else is decoded by QString, which
  // replaces invalid UTF-8 sequences, so the text that comes back is valid UTF-8.
  bool ascii = text.size() <= kMaxCellText;
  for (size_t i = 0; ascii && i < text.size(); ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) return text;
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (s.size() > kMaxCellText) s.truncate(kMaxCellText);
  return s.toStdString();
}

// Turns a weight and a line style into libxlsxwriter's border type. Continuous lines follow the
// weight. Dashes become medium-dashed from medium weight up, and dotted and double ignore the
// weight. For example, thick continuous gives LXW_BORDER_THICK and thick dash gives
// LXW_BORDER_MEDIUM_DASHED.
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

// Hands out one lxw_format per distinct look, because the workbook keeps every format that is
// added to it. A map keyed on font size, bold, edges, border type and number format code removes
// duplicates. A memory of the last look returned skips the map lookup when neighbouring cells
// match.
class Formats {
 public:
  explicit Formats(lxw_workbook* workbook) : workbook_(workbook) {}

  // Null for a cell with the default look.
  lxw_format* For(const ExcelCell& cell, const std::string& numberFormat) {
    const uint8_t border =
        cell.Borders ? BorderType(cell.BorderWeight, cell.BorderStyle) : static_cast<uint8_t>(LXW_BORDER_NONE);
    // A style of none yields no border type, and the edges are then cleared too. A cell whose only
    // formatting is such a border gets no format at all.
    const TOpXlBorders edges = border == LXW_BORDER_NONE ? 0 : cell.Borders;
    // A null format makes libxlsxwriter use its default look.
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
    // The workbook owns the format. The cache only points at it, so the pointers stay valid as
    // long as the workbook does.
    cache_.emplace(std::move(key), f);
    return Remember(cell, numberFormat, edges, border, f);
  }

 private:
  // Keeps exactly the fields that the fast path in For compares.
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

// An empty new file beside the final one, with a name of its own. It is created with
// the mode of an ordinary new file (0666 less the process's umask, which the system
// applies), so the finished workbook needs no change of mode.
std::string CreateTemporaryFile(const std::string& folder, const std::string& base) {
  // Up to 100 random hidden names are tried, each a dot, the base name, a dot and eight hex
  // digits. O_EXCL makes a create fail rather than reuse an existing file. Only EEXIST moves on to
  // another name; any other error stops the loop.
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
  // After 100 clashes, errno still holds EEXIST, which the message reports.
  throw Exception("Cannot create a file in " + folder + ": " + std::strerror(errno));
}

// Copies the finished workbook beside the path under a name of its own, then renames
// it; a failure names the system's reason of the call that failed.
void CopyInto(const std::string& from, const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const std::string temp = CreateTemporaryFile(folder, base);
  int error = 0;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  // The output is opened only when the input opened. errno then holds the first failure.
  const int out = in < 0 ? -1 : ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (in < 0 || out < 0) error = errno;
  char buffer[1 << 16];
  // Reads and writes are retried after EINTR. A partial write continues from where it stopped, and
  // a write of zero counts as EIO so the loop cannot spin.
  while (error == 0) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; error == 0 && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : EIO;
      else done += w;
    }
  }
  // fsync puts the data on disk before the rename makes it visible under the path.
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (in >= 0) ::close(in);
  // A failure of close is reported only when nothing failed earlier.
  if (out >= 0 && ::close(out) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the temporary copy is removed and the rename has not happened, so the path
  // keeps whatever it held before.
  if (error != 0) {
    ::unlink(temp.c_str());
    throw Exception("Cannot write " + path + ": " + std::strerror(error));
  }
}

}  // namespace

struct XlsxFile::Impl {
  std::string folder;  // private, removed with the workbook
  std::string file;
  lxw_workbook* workbook = nullptr;
  std::unique_ptr<Formats> formats;
  std::vector<lxw_worksheet*> sheets;

  ~Impl() {
    // Unsaved: dropped without the work of finishing it. The rows written so far are in
    // each sheet's temporary file, which only finishing would close.
    if (workbook) {
      for (lxw_worksheet* ws : sheets)
        if (ws->optimize_tmpfile) std::fclose(std::exchange(ws->optimize_tmpfile, nullptr));
      // After Save the pointer is null, because workbook_close has already freed the workbook, so
      // only an unsaved workbook is freed here.
      lxw_workbook_free(workbook);
    }
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

XlsxFile::XlsxFile() : impl_(std::make_unique<Impl>()) {
  // mkdtemp replaces the X's with a unique name and creates the folder for its owner alone.
  std::string pattern = QDir::tempPath().toStdString() + "/xlsx-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw Exception("Cannot make a temporary folder: " + std::string(std::strerror(errno)));
  impl_->folder = pattern;
  impl_->file = pattern + "/workbook.xlsx";
  lxw_workbook_options options{};
  // Rows go to the file as they are written, not into a model of the whole sheet.
  options.constant_memory = LXW_TRUE;
  // libxlsxwriter keeps this pointer, so folder must stay unchanged while the workbook lives.
  options.tmpdir = impl_->folder.data();
  options.use_zip64 = LXW_FALSE;
  impl_->workbook = workbook_new_opt(impl_->file.c_str(), &options);
  if (!impl_->workbook) throw Exception("Cannot start a workbook");
  impl_->formats = std::make_unique<Formats>(impl_->workbook);
}

XlsxFile::~XlsxFile() = default;

int XlsxFile::AddSheet(const std::string& sheetName) {
  // Save sets the pointer to null, so no sheet can be added after it.
  if (!impl_->workbook) throw Exception("The workbook is saved");
  const int number = static_cast<int>(impl_->sheets.size()) + 1;
  // The name is cut to 31 characters. A name that the library refuses, such as a duplicate,
  // becomes "Sheet" followed by the sheet's 1-based position; for example, the third sheet becomes
  // "Sheet3".
  std::string name = QString::fromStdString(sheetName).left(31).toStdString();
  if (name.empty() || workbook_validate_sheet_name(impl_->workbook, name.c_str()) != LXW_NO_ERROR)
    name = "Sheet" + std::to_string(number);
  lxw_worksheet* ws = workbook_add_worksheet(impl_->workbook, name.c_str());
  if (!ws) throw Exception("Cannot add the worksheet " + name);
  impl_->sheets.push_back(ws);
  // The returned number is the 0-based index into sheets that WriteRow and SetColumnWidth take.
  return number - 1;
}

void XlsxFile::WriteRow(int sheet, int r, const std::vector<ExcelCell>& cells,
                        const std::vector<std::string>& numberFormats, double height) {
  lxw_worksheet* ws = impl_->sheets.at(static_cast<size_t>(sheet));
  const auto row = static_cast<lxw_row_t>(r);
  // A row's height goes before its cells: constant-memory mode writes a row out when
  // the next one begins.
  if (height <= 0)
    for (const ExcelCell& cell : cells)
      if (cell.Written && cell.FontSize > ExcelSheet::DefaultFontSize && !cell.Text.empty())
        height = std::max(height, ExcelSheet::FittedHeight(cell));
  // Without a fitted height, the row takes the tallest fitted height among its non-empty text
  // cells set above 11 points. For example, a 14-point title cell raises the row to that cell's
  // fitted height, while number cells never raise it.
  if (height > 0) Check(worksheet_set_row(ws, row, height, nullptr), "Row height");
  for (size_t c = 0; c < cells.size(); ++c) {
    const ExcelCell& cell = cells[c];
    if (!cell.Written) continue;
    const auto col = static_cast<lxw_col_t>(c);
    // at() throws std::out_of_range for a format index past the sheet's list.
    lxw_format* f = impl_->formats->For(cell, numberFormats.at(cell.NumberFormat));
    lxw_error error = LXW_NO_ERROR;
    // A written cell with empty text gets a blank cell only when it carries a format; otherwise
    // nothing is written.
    if (cell.IsNumber)
      error = worksheet_write_number(ws, row, col, cell.Number, f);
    else if (!cell.Text.empty())
      error = worksheet_write_string(ws, row, col, CellText(cell.Text).c_str(), f);
    else if (f)
      error = worksheet_write_blank(ws, row, col, f);
    // Check is reached only on failure, so the message is built only then. It names the row
    // 1-based, as the sheet shows it.
    if (error != LXW_NO_ERROR) Check(error, "Cell " + std::to_string(row + 1));
  }
}

void XlsxFile::SetColumnWidth(int sheet, int column, double width) {
  // The first and last column are the same, so only one column is sized.
  Check(worksheet_set_column(impl_->sheets.at(static_cast<size_t>(sheet)), static_cast<lxw_col_t>(column),
                             static_cast<lxw_col_t>(column), width, nullptr),
        "Column width");
}

void XlsxFile::Save(const std::string& path) {
  if (!impl_->workbook) throw Exception("The workbook is saved");
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (base.empty()) throw Exception("No file name in \"" + path + "\"");
  // A workbook with no sheet gets one empty sheet before it is closed.
  if (impl_->sheets.empty() && !workbook_add_worksheet(impl_->workbook, nullptr))
    throw Exception("Cannot add a worksheet");
  // The pointer is cleared before closing, so even after a failed close a second Save or AddSheet
  // throws instead of closing again.
  lxw_workbook* workbook = std::exchange(impl_->workbook, nullptr);
  // errno is reset so that a stale value is not reported as the reason.
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  if (closed != LXW_NO_ERROR) {
    // The zip and temporary-file errors leave the system's reason in errno.
    const int error = errno;
    std::string reason = lxw_strerror(closed);
    if (error != 0) reason = std::string(std::strerror(error)) + " (" + reason + ")";
    throw Exception("Cannot write " + path + ": " + reason);
  }
  // The same file system: one rename puts the whole file there. Otherwise a copy.
  if (std::rename(impl_->file.c_str(), path.c_str()) == 0) return;
  if (errno != EXDEV) throw Exception("Cannot write " + path + ": " + std::strerror(errno));
  CopyInto(impl_->file, path);
}

// An Excel workbook (.xlsx) written through libxlsxwriter in its constant-memory mode:
// rows go to the file's worksheet as they are finished, so the sheet is never held
// whole. The workbook is written in a private temporary folder while it fills; Save
// moves it to its path (renamed, or copied beside the path and renamed there), so a
// failure leaves nothing at the path. The file has an ordinary new file's mode.
// Exception with the reason for every failure. An unsaved workbook is dropped with
// its folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct ExcelCell;

class XlsxFile {
 public:
  XlsxFile();
  ~XlsxFile();
  XlsxFile(const XlsxFile&) = delete;
  XlsxFile& operator=(const XlsxFile&) = delete;

  // A new worksheet (a name Excel refuses becomes "SheetN"); its number for the rest.
  int AddSheet(const std::string& name);
  // Row `row` (0-based) of a sheet, its cells by column with the sheet's number format
  // codes; rows in ascending order. height > 0 is the row's fitted height in points,
  // otherwise rows with a larger font grow as Excel grows them.
  void WriteRow(int sheet, int row, const std::vector<ExcelCell>& cells, const std::vector<std::string>& numberFormats,
                double height);
  void SetColumnWidth(int sheet, int column, double width);
  // Finishes the workbook and puts it at the path; once.
  void Save(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/*
 * Holds a workbook's worksheets and the file they fill, and closes the workbook with or without
 * saving. File creates the XlsxFile the first time a worksheet asks for it. Close marks the
 * workbook closed before anything can fail. It takes the file out so that the file is freed on
 * every path, asks for a path when none is given, and then finishes every sheet's last row and
 * column widths before saving.
 */
#include "TOpExcelWorkbook.h"

#include "TOpExcel.h"
#include "XlsxFile.h"

TOpExcelWorkbook::TOpExcelWorkbook(TOpExcel* excel, std::string name)
    : Worksheets([this] {
        RequireOpen();
        // Numbering follows the count of sheets already added, so the first sheet is Sheet1.
        return std::make_unique<TOpExcelWorksheet>(this, "Sheet" + std::to_string(Worksheets.Count() + 1));
      }),
      excel_(excel),
      name_(std::move(name)) {}

TOpExcelWorkbook::~TOpExcelWorkbook() = default;

XlsxFile& TOpExcelWorkbook::File() {
  RequireOpen();
  if (!file_) file_ = std::make_unique<XlsxFile>();
  return *file_;
}

void TOpExcelWorkbook::Abandon() {
  closed_ = true;
  // Dropping the file removes its temporary folder and every row written so far.
  file_.reset();
}

void TOpExcelWorkbook::RequireOpen() const {
  if (closed_) throw Exception("The workbook " + name_ + " is closed");
  excel_->RequireConnected();
}

void TOpExcelWorkbook::Close(bool saveChanges, const std::string& fileName) {
  RequireOpen();
  closed_ = true;  // closed whatever the save does
  // Dropped when not saved, and after the save whatever it did.
  std::unique_ptr<XlsxFile> file = std::move(file_);
  if (!saveChanges) return;
  std::string path = fileName;
  if (path.empty()) {
    std::optional<std::string> chosen;
    if (excel_->SaveAsPrompt) chosen = excel_->SaveAsPrompt(name_ + ".xlsx");
    if (!chosen || chosen->empty()) return;  // cancelled: closed unsaved
    path = *chosen;
  }
  if (excel_->BeforeSave) excel_->BeforeSave(path);
  if (!file) file = std::make_unique<XlsxFile>();  // no worksheets: saved with an empty one
  // Each sheet's last row is still pending until Finish writes it, along with the sheet's widths.
  for (int i = 0; i < Worksheets.Count(); ++i) Worksheets.Items(i)->Sheet().Finish();
  file->Save(path);
  savedPath_ = path;
}

#include "TOpExcelWorkbook.h"

#include "TOpExcel.h"
#include "XlsxFile.h"

TOpExcelWorkbook::TOpExcelWorkbook(TOpExcel* excel, std::string name)
    : Worksheets([this] {
        RequireOpen();
        return std::make_unique<TOpExcelWorksheet>(this, "Sheet" + std::to_string(Worksheets.Count() + 1));
      }),
      excel_(excel),
      name_(std::move(name)) {}

void TOpExcelWorkbook::RequireOpen() const {
  if (closed_) throw Exception("The workbook " + name_ + " is closed");
  excel_->RequireConnected();
}

void TOpExcelWorkbook::Close(bool saveChanges, const std::string& fileName) {
  RequireOpen();
  closed_ = true;  // closed whatever the save does
  if (!saveChanges) return;
  std::string path = fileName;
  if (path.empty()) {
    std::optional<std::string> chosen;
    if (excel_->SaveAsPrompt) chosen = excel_->SaveAsPrompt(name_ + ".xlsx");
    if (!chosen || chosen->empty()) return;  // cancelled: closed unsaved
    path = *chosen;
  }
  std::vector<const ExcelSheet*> sheets;
  for (int i = 0; i < Worksheets.Count(); ++i) sheets.push_back(&Worksheets.Items(i)->Sheet());
  XlsxFile::Write(path, sheets);
  savedPath_ = path;
}

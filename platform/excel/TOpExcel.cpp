#include "TOpExcel.h"

#include "ExcelSavePrompt.h"

TOpExcel::TOpExcel()
    : Workbooks([this] {
        RequireConnected();
        return std::make_unique<TOpExcelWorkbook>(this, "Book" + std::to_string(++workbookNumber_));
      }),
      SaveAsPrompt(&ExcelSavePrompt::Ask) {}

TOpExcel::~TOpExcel() = default;

void TOpExcel::SetConnected(bool on) {
  if (on == connected_) return;
  connected_ = on;
  if (!on) {
    // The instance ends: what it still had open is dropped unsaved. The items stay
    // until this component goes, so callers holding them get errors, not dangling ones.
    for (int i = 0; i < Workbooks.Count(); ++i) Workbooks.Items(i)->Abandon();
    visible_ = false;
    workbookNumber_ = 0;
  }
}

void TOpExcel::SetVisible(bool on) {
  RequireConnected();
  visible_ = on;
}

void TOpExcel::RequireConnected() const {
  if (!connected_) throw Exception("Not connected to Microsoft Excel");
}

// The console's main window: the grid menus' exports, XML, CSV and HTML files and the
// Excel workbook.
#include "TStatdeskMainForm.h"

#include "CEnv.h"
#include "Exception.h"
#include "TExportForm.h"
#include "TStatdeskMainFormCommon.h"
#include "TextExportCommand.h"
#include "TfrmDataModule.h"

using namespace mainform;

// ---------------------------------------------------------------------------------------
// Exports of the job grids: XML, CSV and HTML files, and the Excel workbook. Their
// failures are not caught here: they go to the handling of exceptions that escape an
// event handler (a CSV or HTML file that cannot be written is only logged, by the
// export command).

namespace {
void RunTextExport(TStatdeskMainForm& form, QObject* sender, TextExportFormat format) {
  TextExportCommand::Run(*form.ExportDialog, AppEnv->ExportFolder, TextExportCommand::TagOf(sender), format,
                         {form.dbgPrintedDocuments, frmDataModule->PrintedADOQuery, form.dbgBlockedDocuments,
                          frmDataModule->BlockedADOQuery},
                         Log);
}
}  // namespace

// An export waits for a running refresh, and no refresh starts until it has ended, from
// the save dialog to the last row: a refresh closes the queries that it reads.
void TStatdeskMainForm::RunExport(UiLoadKind kind, const std::function<void()>& exportGrid) {
  if (DeferWhileRefreshing(kind, exportGrid)) return;
  const UiLoadScope load(uiLoads_);
  exportGrid();
}

void TStatdeskMainForm::XMLFile1Click(QObject* Sender) {
  RunExport(UiLoadKind::ExportXml, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Xml); });
}
void TStatdeskMainForm::OnExportAsCSV(QObject* Sender) {
  RunExport(UiLoadKind::ExportCsv, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Csv); });
}
void TStatdeskMainForm::OnExportToHTML(QObject* Sender) {
  RunExport(UiLoadKind::ExportHtml, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Html); });
}
void TStatdeskMainForm::MicrosoftExcelPrintedClick(QObject*) {
  RunExport(UiLoadKind::ExportExcelPrinted, [] { ExportForm->ExportPrintedToExcel(); });
}
void TStatdeskMainForm::MicrosoftExcelBlockedClick(QObject*) {
  RunExport(UiLoadKind::ExportExcelBlocked, [] { ExportForm->ExportBlockedToExcel(); });
}

// The console's main window: the grid menus' exports, XML, CSV and HTML files and the
// Excel workbook.
#include "TStatdeskMainForm.h"

#include <QAction>

#include "CEnv.h"
#include "Exception.h"
#include "TADOQuery.h"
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

// The grid's query of a text export's item: its Tag names the grid.
TADOQuery* TextExportSource(QObject* sender) {
  switch (TextExportCommand::TagOf(sender)) {
    case 0:
      return frmDataModule->PrintedADOQuery;
    case 1:
      return frmDataModule->BlockedADOQuery;
    default:
      return nullptr;
  }
}
}  // namespace

// The items follow the queries: every open and close of either query (a load, a
// download that closes them, a failure that leaves them closed) sets them again.
void TStatdeskMainForm::FollowQueriesWithExportItems() {
  for (TADOQuery* query : {frmDataModule->PrintedADOQuery, frmDataModule->BlockedADOQuery}) {
    connect(query, &TADOQuery::opened, this, [this] { EnableExportItems(); });
    connect(query, &TADOQuery::closed, this, [this] { EnableExportItems(); });
  }
  EnableExportItems();
}

void TStatdeskMainForm::EnableExportItems() {
  const bool printed = frmDataModule->PrintedADOQuery->Active();
  const bool blocked = frmDataModule->BlockedADOQuery->Active();
  for (QAction* item : {XMLFile1, CSV1, HTMLFile1, MicrosoftExcelPrinted}) item->setEnabled(printed);
  for (QAction* item : {MenuItem4, MenuItem6, MenuItem5, MicrosoftExcelBlocked}) item->setEnabled(blocked);
}

// An export waits for a running refresh, and no refresh starts until it has ended, from
// the save dialog to the last row: a refresh closes the queries that it reads. One that
// finds its query closed once the refresh has ended (the refresh failed after closing
// it) does nothing, as its item is disabled by then.
void TStatdeskMainForm::RunExport(UiLoadKind kind, TADOQuery* source, const std::function<void()>& exportGrid) {
  auto run = [this, exportGrid] {
    const UiLoadScope load(*this);
    exportGrid();
  };
  if (DeferWhileRefreshing(kind, [source, run] {
        if (!source || source->Active()) run();
      }))
    return;
  run();
}

void TStatdeskMainForm::XMLFile1Click(QObject* Sender) {
  RunExport(UiLoadKind::ExportXml, TextExportSource(Sender),
            [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Xml); });
}
void TStatdeskMainForm::OnExportAsCSV(QObject* Sender) {
  RunExport(UiLoadKind::ExportCsv, TextExportSource(Sender),
            [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Csv); });
}
void TStatdeskMainForm::OnExportToHTML(QObject* Sender) {
  RunExport(UiLoadKind::ExportHtml, TextExportSource(Sender),
            [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Html); });
}
void TStatdeskMainForm::MicrosoftExcelPrintedClick(QObject*) {
  RunExport(UiLoadKind::ExportExcelPrinted, frmDataModule->PrintedADOQuery,
            [] { ExportForm->ExportPrintedToExcel(); });
}
void TStatdeskMainForm::MicrosoftExcelBlockedClick(QObject*) {
  RunExport(UiLoadKind::ExportExcelBlocked, frmDataModule->BlockedADOQuery,
            [] { ExportForm->ExportBlockedToExcel(); });
}

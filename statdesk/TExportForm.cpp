#include "TExportForm.h"

#include "CEnv.h"
#include "ExcelGridExport.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

TExportForm* ExportForm = nullptr;

TExportForm::TExportForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("ExportForm");
  setAttribute(Qt::WA_QuitOnClose, false);  // only the main window ends the program
  hide();
}

void TExportForm::ExportPrintedToExcel() {
  ExportToExcel(frmDataModule->PrintedADOQuery, StatdeskMainForm->dbgPrintedDocuments,
                "(Printed documents)");
}

void TExportForm::ExportBlockedToExcel() {
  ExportToExcel(frmDataModule->BlockedADOQuery, StatdeskMainForm->dbgBlockedDocuments,
                "(Blocked documents)");
}

void TExportForm::ExportToExcel(TADOQuery* query, TDBGrid* grid, const char* kindText) {
  ExcelGridExportJob job;
  job.Query = query;
  job.Grid = grid;
  job.KindText = kindText;
  job.SoftwareName = AppEnv->SoftwareName;
  job.ShowError = [] {
    frmMsgBox->ShowMessageBox("OLE Error!", "Error connecting to Microsoft Excel!", TfrmMsgBox::ErrorBox);
  };
  job.RestoreColumns = [] { StatdeskMainForm->clbColunmsClickCheck(nullptr); };
  // A failure to save the workbook is passed on, after the clean-up, to the
  // application's handling of exceptions that escape an event handler.
  ExcelGridExport::Run(job);
}

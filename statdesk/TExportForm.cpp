#include "TExportForm.h"

#include "CEnv.h"
#include "ExcelGridExport.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>

TExportForm* ExportForm = nullptr;

std::string TExportForm::ProgressText(int written, int rows) {
  return "Exporting to Microsoft Excel: " + std::to_string(written) + " of " + std::to_string(rows) + " rows";
}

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
  // The console's progress box with the rows written so far, painted at once each time
  // (the fill keeps the UI thread and runs no event loop meanwhile).
  job.Progress = [](int written, int rows) {
    const std::string text = ProgressText(written, rows);
    if (!frmMsgBox->isVisible()) {
      frmMsgBox->ShowMessageBox(kProgressCaption, text, TfrmMsgBox::ProgressBox);
      return;
    }
    frmMsgBox->lblMessage->setText(QString::fromStdString(text));
    frmMsgBox->Update();
  };
  job.EndProgress = [] {
    if (frmMsgBox->isVisible()) frmMsgBox->Close();
  };
  // The save of a large workbook takes seconds: the Save As dialog goes from the screen
  // first (window events only, as the progress box takes them), then the box says so.
  job.Saving = [] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    frmMsgBox->ShowMessageBox(kProgressCaption, kSavingText, TfrmMsgBox::ProgressBox);
  };
  // A failure to save the workbook is passed on, after the clean-up, to the
  // application's handling of exceptions that escape an event handler.
  ExcelGridExport::Run(job);
}

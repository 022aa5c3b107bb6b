// The console's main window: the column chooser and the columns of both grids, their
// visibility and widths.
#include "TStatdeskMainForm.h"

#include <QFocusEvent>

#include "Exception.h"
#include "JobColumns.h"
#include "TDBGrid.h"
#include "TStatdeskMainFormCommon.h"

using namespace mainform;

bool TStatdeskMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clbColunms && event->type() == QEvent::FocusOut && clbColunms->isVisible()) {
    // Only a move of the focus to another control closes it; a pop-up menu or another
    // window taking the focus (a message box, another program) leaves it open.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) clbColunmsExit(clbColunms);
  }
  return QWidget::eventFilter(watched, event);
}

void TStatdeskMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The focus moved to another control while another window was active (a road gives
  // it to the grids under its progress box): the chooser closes when the window is
  // active again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && clbColunms->isVisible() &&
      focusWidget() != clbColunms)
    clbColunmsExit(clbColunms);
}

void TStatdeskMainForm::ApplyColumnWidths() {
  for (int i = 0; i < dbgPrintedDocuments->ColumnCount(); ++i) {
    dbgPrintedDocuments->SetColumnWidth(i, JobColumns::WidthForTitle(dbgPrintedDocuments->ColumnTitle(i).toStdString()));
    if (i < dbgBlockedDocuments->ColumnCount())
      dbgBlockedDocuments->SetColumnWidth(i, JobColumns::WidthForTitle(dbgBlockedDocuments->ColumnTitle(i).toStdString()));
  }
}

// ---------------------------------------------------------------------------------------
// Column chooser

void TStatdeskMainForm::ApplyColumnVisibility() {
  applyingColumns_ = true;
  for (int k = 0; k < JobColumns::ChooserItemCount; ++k) {
    const bool on = AppConfig->ColumnFlags[k];
    clbColunms->item(k)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    const int column = JobColumns::ColumnOfItem(k);
    if (JobColumns::ItemActsOnPrinted(k)) dbgPrintedDocuments->SetColumnVisible(column, on);
    dbgBlockedDocuments->SetColumnVisible(column, on);
  }
  applyingColumns_ = false;
}

void TStatdeskMainForm::TabStatisticsTablesShow(QObject*) { ApplyColumnVisibility(); }

void TStatdeskMainForm::sbColunmnsClick(QObject*) {
  if (clbColunms->isVisible()) {
    clbColunms->hide();
    return;
  }
  ApplyColumnVisibility();
  clbColunms->show();
  clbColunms->raise();
  if (Pages->currentWidget() == TabStatisticsTables) clbColunms->setFocus(Qt::OtherFocusReason);
  repaint();
}

void TStatdeskMainForm::OnMenuChangeColumnsClick(QObject* Sender) { sbColunmnsClick(Sender); }

void TStatdeskMainForm::clbColunmsExit(QObject*) {
  clbColunms->hide();
  repaint();
}

void TStatdeskMainForm::clbColunmsClickCheck(QObject*) {
  for (int k = 0; k < JobColumns::ChooserItemCount; ++k)
    AppConfig->ColumnFlags[k] = clbColunms->item(k)->checkState() == Qt::Checked;
  ApplyColumnVisibility();
}

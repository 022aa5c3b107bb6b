#include "TExportForm.h"

TExportForm* ExportForm = nullptr;

TExportForm::TExportForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("ExportForm");
  hide();
}

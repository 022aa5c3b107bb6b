#include "TExportForm.h"

TExportForm* ExportForm = nullptr;

TExportForm::TExportForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("ExportForm");
  setAttribute(Qt::WA_QuitOnClose, false);  // only the main window ends the program
  hide();
}

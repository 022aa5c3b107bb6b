#include "TfrmBrowseForComputer.h"

TfrmBrowseForComputer* frmBrowseForComputer = nullptr;

TfrmBrowseForComputer::TfrmBrowseForComputer(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("frmBrowseForComputer");
  setWindowTitle("Browse for Computer");
  setAttribute(Qt::WA_QuitOnClose, false);  // only the main window ends the program
  hide();
}

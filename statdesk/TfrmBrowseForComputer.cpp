#include "TfrmBrowseForComputer.h"

TfrmBrowseForComputer* frmBrowseForComputer = nullptr;

TfrmBrowseForComputer::TfrmBrowseForComputer(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("frmBrowseForComputer");
  setWindowTitle("Browse for Computer");
  hide();
}

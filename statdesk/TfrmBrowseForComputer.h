// The network browser dialog: a hidden window for now, made by the entry as the third
// window; its tree of the network neighbourhood comes later.
#pragma once

#include <QWidget>

class TfrmBrowseForComputer : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmBrowseForComputer(QWidget* owner);
};

extern TfrmBrowseForComputer* frmBrowseForComputer;

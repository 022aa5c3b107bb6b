// The host form of the Excel export: a hidden window for now, made by the entry as the
// fourth window; the export itself comes later.
#pragma once

#include <QWidget>

class TExportForm : public QWidget {
  Q_OBJECT

 public:
  explicit TExportForm(QWidget* owner);
};

extern TExportForm* ExportForm;

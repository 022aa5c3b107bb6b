// The host form of the Excel export: a window that is never shown and carries the
// two exports of the job grids to an Excel workbook. The entry makes its one
// instance, ExportForm. Both run on the UI thread and return when the user has dealt
// with the save prompt. While the sheet fills, the message box shows as a progress box
// with the rows written ("Exporting data"), and again with "Saving ..." from the close of
// the Save As prompt until the workbook is written. A failure to fill the sheet shows
// "OLE Error!" in the message box; a failure to save the workbook raises Exception
// after the clean-up.
#pragma once

#include <QWidget>

#include <string>

class TADOQuery;
class TDBGrid;

class TExportForm : public QWidget {
  Q_OBJECT

 public:
  explicit TExportForm(QWidget* owner);

  void ExportPrintedToExcel();
  void ExportBlockedToExcel();

  static constexpr const char* kProgressCaption = "Exporting data";
  static constexpr const char* kSavingText = "Saving ...";
  // "Exporting to Microsoft Excel: 2000 of 100000 rows".
  static std::string ProgressText(int written, int rows);

 private:
  void ExportToExcel(TADOQuery* query, TDBGrid* grid, const char* kindText);
};

extern TExportForm* ExportForm;

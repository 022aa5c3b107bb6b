// The Excel export of a job grid: starts the Excel stand-in, fills one worksheet of a
// new workbook with the report head (A1 software name and " Report", A2 the kind
// text, A3 the first record's short date in brackets, A4 empty), a header row 5 with
// the titles of the visible columns (bold, medium borders, each cell fitted) and one
// row per record from row 6 (thin borders); then closes the workbook with its changes
// saved, which asks the user for the file, and ends Excel.
//
// A data cell holds what the spreadsheet program makes of the grid's text: a number
// for a number field, a date (shown in the grid's date and time format) for a date
// field, and the display text for everything else.
//
// Progress, when set, is told the rows written and the rows in all when the data rows
// begin, every 2000 rows and at their end; EndProgress is called before the error box,
// before the save prompt and after the save. Saving is called once the prompt has
// closed with a file chosen, before the workbook is written.
//
// Before the header the 18 columns that never go to a workbook are hidden in the
// grid; RestoreColumns puts the user's choice back in the clean-up, after success and
// failure alike. A failure while filling is reported through ShowError once and the
// clean-up runs; a failure of the save is raised after the rest of the clean-up.
// The query is left on its last record.
#pragma once

#include <array>
#include <functional>
#include <string>

class TADOQuery;
class TDBGrid;
class TField;
class TOpExcel;
class TOpExcelRange;

struct ExcelGridExportJob {
  TADOQuery* Query = nullptr;
  TDBGrid* Grid = nullptr;
  std::string KindText;
  std::string SoftwareName;
  std::function<void()> ShowError;
  std::function<void()> RestoreColumns;
  // Called with the new Excel component before it connects (tests answer its prompt).
  std::function<void(TOpExcel&)> PrepareExcel;
  std::function<void(int rowsWritten, int rows)> Progress;
  std::function<void()> EndProgress;
  // Called when the user has chosen the file, before the workbook is written; the
  // save is followed by EndProgress.
  std::function<void()> Saving;
};

class ExcelGridExport {
 public:
  // Grid positions of the columns hidden for the export.
  static const std::array<int, 18>& HiddenColumns();
  // The address of written column k (0 = "A") in a 1-based row; Exception beyond "Z".
  static std::string CellAddress(int k, int row);

  static void Run(const ExcelGridExportJob& job);

  // Excel's format codes of a date alone and a date with its time, as the grid shows them.
  struct CellFormats {
    std::string Date;
    std::string DateTime;
    static CellFormats OfUser();
  };
  // Writes the field's value of the current record into the range's cell (see above).
  static void SetCellValue(TOpExcelRange& range, const TField* field, const CellFormats& formats);
};

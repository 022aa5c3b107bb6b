// The Excel export of a job grid: starts the Excel stand-in, fills one worksheet of a
// new workbook with the report head (A1 software name and " Report", A2 the kind
// text, A3 the first record's short date in brackets, A4 empty), a header row 5 with
// the titles of the visible columns (bold, medium borders, each cell fitted) and one
// row per record from row 6 with their display texts (thin borders); then closes the
// workbook with its changes saved, which asks the user for the file, and ends Excel.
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
class TOpExcel;

struct ExcelGridExportJob {
  TADOQuery* Query = nullptr;
  TDBGrid* Grid = nullptr;
  std::string KindText;
  std::string SoftwareName;
  std::function<void()> ShowError;
  std::function<void()> RestoreColumns;
  // Called with the new Excel component before it connects (tests answer its prompt).
  std::function<void(TOpExcel&)> PrepareExcel;
};

class ExcelGridExport {
 public:
  // Grid positions of the columns hidden for the export.
  static const std::array<int, 18>& HiddenColumns();
  // The address of written column k (0 = "A") in a 1-based row; Exception beyond "Z".
  static std::string CellAddress(int k, int row);

  static void Run(const ExcelGridExportJob& job);
};

// A worksheet of a workbook: its sheet content and its range items.
#pragma once

#include "ExcelSheet.h"
#include "TOpExcelItems.h"
#include "TOpExcelRange.h"

class TOpExcelWorkbook;

class TOpExcelWorksheet {
 public:
  TOpExcelWorksheet(TOpExcelWorkbook* workbook, const std::string& name);

  TOpExcelItems<TOpExcelRange> Ranges;

  ExcelSheet& Sheet() { return sheet_; }
  const ExcelSheet& Sheet() const { return sheet_; }
  TOpExcelWorkbook* Workbook() const { return workbook_; }
  // Exception when the sheet can no longer be changed (workbook closed, Excel ended).
  void RequireOpen() const;

 private:
  TOpExcelWorkbook* workbook_;
  ExcelSheet sheet_;
};

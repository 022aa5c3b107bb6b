/*
 * Ties a sheet to its workbook. The sheet is built on the workbook's file, and every openness
 * check defers to the workbook.
 */
#include "TOpExcelWorksheet.h"

#include "TOpExcelWorkbook.h"

TOpExcelWorksheet::TOpExcelWorksheet(TOpExcelWorkbook* workbook, const std::string& name)
    : Ranges([this] {
        RequireOpen();
        return std::make_unique<TOpExcelRange>(this);
      }),
      workbook_(workbook),
      sheet_(name, workbook->File()) {}

void TOpExcelWorksheet::RequireOpen() const { workbook_->RequireOpen(); }

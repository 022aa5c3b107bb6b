// A workbook of the Excel stand-in: its worksheets and the close that saves it.
//
// Close with saveChanges and no file name asks the user for a name through the
// prompt of its TOpExcel (a save dialog) and writes the workbook there as .xlsx;
// when the user cancels, the workbook is closed unsaved. Close with a file name saves
// there without asking. The file is written whole or not at all. A write failure
// raises Exception; the workbook is closed all the same. A closed workbook takes no
// further changes.
#pragma once

#include <memory>
#include <string>

#include "TOpExcelItems.h"
#include "TOpExcelWorksheet.h"

class TOpExcel;
class XlsxFile;

class TOpExcelWorkbook {
 public:
  TOpExcelWorkbook(TOpExcel* excel, std::string name);
  ~TOpExcelWorkbook();

  TOpExcelItems<TOpExcelWorksheet> Worksheets;

  const std::string& Name() const { return name_; }
  // The workbook interface of the automation, on which Close is called.
  TOpExcelWorkbook* AsWorkbook() { return this; }
  void Close(bool saveChanges, const std::string& fileName = {});
  bool Closed() const { return closed_; }
  // The path the workbook was saved to, "" while not saved.
  const std::string& SavedPath() const { return savedPath_; }

  void RequireOpen() const;
  // Excel ended: closed without saving.
  void Abandon();
  // The file its worksheets are written to while they fill.
  XlsxFile& File();

 private:
  TOpExcel* excel_;
  std::string name_;
  bool closed_ = false;
  std::unique_ptr<XlsxFile> file_;
  std::string savedPath_;
};

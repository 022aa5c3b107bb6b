// The stand-in of the Excel automation component: connect to start "Excel",
// disconnect to end it (open workbooks are closed unsaved), a visibility flag, and
// the workbooks. Workbooks are named "Book1", "Book2", ... and worksheets "Sheet1",
// "Sheet2", ... in the order they are added. Adding or changing anything while not
// connected raises Exception.
//
// SaveAsPrompt asks for the file of a workbook closed with its changes saved; it gets
// the suggested file name and answers a path, or nothing when the user cancels. By
// default it is ExcelSavePrompt::Ask (a modal save dialog in the documents folder).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "TOpExcelItems.h"
#include "TOpExcelWorkbook.h"

class TOpExcel {
 public:
  TOpExcel();
  ~TOpExcel();

  void SetConnected(bool on);
  bool Connected() const { return connected_; }
  void SetVisible(bool on);
  bool Visible() const { return visible_; }

  TOpExcelItems<TOpExcelWorkbook> Workbooks;

  std::function<std::optional<std::string>(const std::string& suggestedName)> SaveAsPrompt;
  // Called with the chosen path once the prompt has closed, before the workbook is
  // written (a large one takes seconds): where a caller shows that it saves.
  std::function<void(const std::string& path)> BeforeSave;

  void RequireConnected() const;

 private:
  bool connected_ = false;
  bool visible_ = false;
  int workbookNumber_ = 0;
};

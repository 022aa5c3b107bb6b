// Excel's "Save As" prompt: a modal save dialog for Excel workbooks (*.xlsx) that
// opens in the user's documents folder with the suggested name, asks before an
// existing file is replaced and adds ".xlsx" to a name typed without an extension.
#pragma once

#include <optional>
#include <string>

class ExcelSavePrompt {
 public:
  // The chosen path, or nothing when the user cancels.
  static std::optional<std::string> Ask(const std::string& suggestedName);
};

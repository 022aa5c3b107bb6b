// What the files of the console's main window share: the two job tables' names, the
// debug log and the text of a server field.
#pragma once

#include <QLineEdit>
#include <string>

#include "CStandAloneConfig.h"
#include "ServerFields.h"
#include "StatdeskGlobals.h"

namespace mainform {

inline constexpr const char* kPrinted = "PrintedDocuments";
inline constexpr const char* kBlocked = "BlockedDocuments";

// One line of the debug log; nothing while the configuration is not made (or gone).
inline void Log(const std::string& line) {
  if (AppConfig) AppConfig->WriteDebugLog(line);
}

inline std::string Trim(const std::string& text) { return ServerFields::Trim(text); }

inline std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace mainform

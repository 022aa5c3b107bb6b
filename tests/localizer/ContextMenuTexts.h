// The texts of a text field's right-click menu as the user sees them, joined by "|",
// without the accelerator marks ("Copy|Paste|..."). For QLineEdit and QPlainTextEdit.
#pragma once

#include <QString>

class QWidget;

QString ContextMenuTexts(QWidget* field);

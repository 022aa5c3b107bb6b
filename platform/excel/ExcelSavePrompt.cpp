/*
 * Runs a modal QFileDialog in save mode with an xlsx filter and default suffix. It starts in the
 * documents folder, or in the home folder when that location is unset or missing.
 */
#include "ExcelSavePrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

std::optional<std::string> ExcelSavePrompt::Ask(const std::string& suggestedName) {
  QFileDialog dialog(nullptr, QStringLiteral("Save As"));
  dialog.setObjectName(QStringLiteral("ExcelSaveAs"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Excel Workbook (*.xlsx)"));
  dialog.setDefaultSuffix(QStringLiteral("xlsx"));
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  dialog.setDirectory(folder);
  dialog.selectFile(QString::fromStdString(suggestedName));
  // A cancelled dialog, or one accepted without a file, gives nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

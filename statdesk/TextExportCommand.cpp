#include "TextExportCommand.h"

#include <QAction>
#include <QFileDialog>

#include "ExportFile.h"

int TextExportCommand::TagOf(QObject* sender) {
  const auto* action = qobject_cast<QAction*>(sender);
  if (!action) return -1;
  bool ok = false;
  const int tag = action->data().toInt(&ok);
  return ok ? tag : -1;
}

void TextExportCommand::Run(QFileDialog& dialog, const std::string& exportFolder, int tag, TextExportFormat format,
                            const TextExportTargets& targets, const LogFunction& log) {
  // The dialog opens in the export folder with the format's filters.
  dialog.setDirectory(QString::fromStdString(exportFolder));
  dialog.setNameFilters(GridTextExport::NameFilters(GridTextExport::DialogFilter(format)));
  // The tag picks the grid and its query; the dialog asks for the file.
  TDBGrid* grid = nullptr;
  TADOQuery* query = nullptr;
  if (tag == 0) {
    grid = targets.PrintedGrid;
    query = targets.PrintedQuery;
  } else if (tag == 1) {
    grid = targets.BlockedGrid;
    query = targets.BlockedQuery;
  } else {
    return;
  }
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(QString());
  dialog.selectFile(QString::fromStdString(GridTextExport::DefaultFileName(format, tag)));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.constFirst().isEmpty()) return;
  // A failed write is logged, except in XML, whose failure goes to the caller.
  try {
    GridTextExport::Write(format, chosen.constFirst().toStdString(), *grid, *query, tag);
  } catch (const ExportFileError& e) {
    if (format == TextExportFormat::Xml) throw;
    if (log) log("TStatdeskMainForm::" + HandlerName(format) + " failed. Message = " + e.Message());
  }
}

std::string TextExportCommand::HandlerName(TextExportFormat format) {
  switch (format) {
    case TextExportFormat::Xml: return "XMLFile1Click";
    case TextExportFormat::Csv: return "OnExportAsCSV";
    case TextExportFormat::Html: return "OnExportToHTML";
  }
  return {};
}

// The common start of the three file exports of a grid menu, and the export: sets the
// save dialog's folder (the export folder) and filter, picks the grid and query by
// the clicked item's Tag (0 printed, 1 blocked; any other Tag stops there), sets the
// default file name and runs the dialog; when the user picks a file it is written in
// the format. Cancelling writes nothing. The dialog replaces an existing file without
// asking and adds no extension to a name typed without one. A failure of the export
// raises Exception (the handlers pass it on).
#pragma once

#include <string>

#include "GridTextExport.h"

class QFileDialog;
class QObject;
class TADOQuery;
class TDBGrid;

struct TextExportTargets {
  TDBGrid* PrintedGrid = nullptr;
  TADOQuery* PrintedQuery = nullptr;
  TDBGrid* BlockedGrid = nullptr;
  TADOQuery* BlockedQuery = nullptr;
};

class TextExportCommand {
 public:
  // The Tag of a menu item (kept in its data); -1 for any other sender.
  static int TagOf(QObject* sender);
  static void Run(QFileDialog& dialog, const std::string& exportFolder, int tag, TextExportFormat format,
                  const TextExportTargets& targets);
};

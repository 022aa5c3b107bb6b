// The common start of the three file exports of a grid menu, and the export: sets the
// save dialog's folder (the export folder) and filter, picks the grid and query by
// the clicked item's Tag (0 printed, 1 blocked; any other Tag stops there), sets the
// default file name and runs the dialog; when the user picks a file it is written in
// the format. Cancelling writes nothing. The dialog replaces an existing file without
// asking and adds no extension to a name typed without one.
// A CSV or HTML file that cannot be created or written ends the export at once without
// a message: one line with the path and the system's reason goes to log, as the
// handler's failure line. Every other failure (the XML save's included) raises
// Exception, which the handlers pass on.
#pragma once

#include <functional>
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
  using LogFunction = std::function<void(const std::string& line)>;
  static void Run(QFileDialog& dialog, const std::string& exportFolder, int tag, TextExportFormat format,
                  const TextExportTargets& targets, const LogFunction& log);
  // The main window's handler of a format: "OnExportAsCSV" and so on.
  static std::string HandlerName(TextExportFormat format);
};

// The three file exports of a job grid's menu (XML, CSV, HTML): the save dialog's
// filter and default file name per format and Tag (0 printed, 1 blocked), the kind
// text of the HTML page, and the writing of the chosen file from the grid's query:
// XML holds every field and record of the query; CSV and HTML the grid's visible
// columns. ExportFileError when the CSV or HTML file cannot be written; Exception when
// the XML file cannot be saved or the query is not open.
#pragma once

#include <QStringList>

#include <string>

class TADOQuery;
class TDBGrid;

enum class TextExportFormat { Xml, Csv, Html };

class GridTextExport {
 public:
  // The dialog filter as the form stores it: "XML Files|*.xml" and so on.
  static std::string DialogFilter(TextExportFormat format);
  // A filter of "description|pattern" pairs as the dialog's name filters.
  static QStringList NameFilters(const std::string& dialogFilter);
  // "printed.xml" for Tag 0, "blocked.xml" for Tag 1 (and .csv, .html); "" otherwise.
  static std::string DefaultFileName(TextExportFormat format, int tag);
  // "(Printed documents)" for Tag 0, "(Blocked documents)" for Tag 1.
  static std::string KindText(int tag);

  static void Write(TextExportFormat format, const std::string& path, const TDBGrid& grid, TADOQuery& query,
                    int tag);
};

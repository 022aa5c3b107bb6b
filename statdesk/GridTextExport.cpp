/*
 * Maps each text export format to its dialog filter and default name. It sends the write either to
 * the query's own XML save or to the CSV and HTML writers, which get the grid's currently visible
 * columns.
 */
#include "GridTextExport.h"

#include "CsvExport.h"
#include "ExportColumns.h"
#include "HtmlExport.h"
#include "TADOQuery.h"

std::string GridTextExport::DialogFilter(TextExportFormat format) {
  switch (format) {
    case TextExportFormat::Xml: return "XML Files|*.xml";
    case TextExportFormat::Csv: return "Comma separated values files|*.csv";
    case TextExportFormat::Html: return "Hypertext documents files|*.html";
  }
  return {};
}

QStringList GridTextExport::NameFilters(const std::string& dialogFilter) {
  const QStringList parts = QString::fromStdString(dialogFilter).split(u'|');
  QStringList filters;
  // Takes elements two at a time: "XML Files|*.xml" gives "XML Files (*.xml)", semicolons in a
  // pattern become spaces, and an unpaired last element is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters;
}

std::string GridTextExport::DefaultFileName(TextExportFormat format, int tag) {
  // Any tag but 0 or 1 gives no name, whatever the format.
  if (tag != 0 && tag != 1) return {};
  const std::string stem = tag == 0 ? "printed" : "blocked";
  switch (format) {
    case TextExportFormat::Xml: return stem + ".xml";
    case TextExportFormat::Csv: return stem + ".csv";
    case TextExportFormat::Html: return stem + ".html";
  }
  return {};
}

std::string GridTextExport::KindText(int tag) {
  return tag == 0 ? "(Printed documents)" : tag == 1 ? "(Blocked documents)" : "";
}

void GridTextExport::Write(TextExportFormat format, const std::string& path, const TDBGrid& grid, TADOQuery& query,
                           int tag) {
  switch (format) {
    case TextExportFormat::Xml:
      query.SaveToFile(path);
      return;
    case TextExportFormat::Csv:
      // Visible columns are read at write time, so a column hidden before the call is left out of
      // the file.
      CsvExport::Write(path, ExportColumns::VisibleOf(grid), query);
      return;
    case TextExportFormat::Html:
      HtmlExport::Write(path, ExportColumns::VisibleOf(grid), query, KindText(tag));
      return;
  }
}

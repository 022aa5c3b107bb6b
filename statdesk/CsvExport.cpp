/*
 * Writes each record of the query as one CSV line, built from the display texts of the given
 * columns and quoted by Field where needed, and commits the file after the last line.
 */
#include "CsvExport.h"

#include "ExportFile.h"
#include "TADOQuery.h"

std::string CsvExport::Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Each double quote is doubled, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void CsvExport::Write(const std::string& path, const std::vector<ExportColumn>& columns, TADOQuery& query) {
  ExportFile file(path);
  query.First();
  const TADOQuery::SequentialRead walk(query);
  const std::vector<const TField*> fields = ExportColumns::FieldsOf(query, columns);
  const int records = query.RecordCount();
  std::string line;
  for (int i = 0; i < records; ++i) {
    line.clear();
    for (size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) line += ',';
      line += Field(ExportColumns::DisplayText(fields[c]));
    }
    file.WriteLine(line);
    query.Next();
  }
  file.Commit();
}

/*
 * Turns a grid's visible columns into title and field-name pairs, resolves them to the query's
 * fields once, and reads a field's current display text.
 */
#include "ExportColumns.h"

#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TField.h"

std::vector<ExportColumn> ExportColumns::VisibleOf(const TDBGrid& grid) {
  std::vector<ExportColumn> columns;
  for (int i = 0; i < grid.ColumnCount(); ++i)
    if (grid.ColumnVisible(i)) columns.push_back({grid.ColumnTitle(i).toStdString(), grid.ColumnField(i)});
  return columns;
}

std::vector<const TField*> ExportColumns::FieldsOf(const TADOQuery& query, const std::vector<ExportColumn>& columns) {
  std::vector<const TField*> fields;
  fields.reserve(columns.size());
  // A missing field stays a null entry, so positions keep matching the columns.
  for (const ExportColumn& c : columns) fields.push_back(query.FindField(c.Field));
  return fields;
}

std::string ExportColumns::DisplayText(const TField* field) { return field ? field->DisplayText() : std::string(); }

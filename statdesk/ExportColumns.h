// The columns that the exports write: a grid's visible columns in grid order, each
// with its title and the field it shows, and the display text of that field in the
// query's current record (the text the grid shows in the cell).
#pragma once

#include <string>
#include <vector>

class TADOQuery;
class TDBGrid;
class TField;

struct ExportColumn {
  std::string Title;
  std::string Field;
};

class ExportColumns {
 public:
  // The columns of the grid whose visibility is on now, in grid order.
  static std::vector<ExportColumn> VisibleOf(const TDBGrid& grid);
  // The open query's field for each column, null where the query has no such field.
  static std::vector<const TField*> FieldsOf(const TADOQuery& query, const std::vector<ExportColumn>& columns);
  // Display text of the field in the current record; "" for a null field pointer.
  static std::string DisplayText(const TField* field);
};

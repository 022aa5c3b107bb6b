/*
 * Serves cell texts, alignments and column titles by reading the query on demand. rows_ is the
 * record count cached by Reset, and each column's FieldIndex is bound by field name in Reset and
 * AddColumn. Until Reset runs after the query opens or closes, rowCount and CellText go on using
 * the old count and bindings; TDBGrid calls Reset on those signals.
 */
#include "TDBGridModel.h"

#include <QBrush>
#include <QFont>

#include <algorithm>

#include "Exception.h"
#include "TADOQuery.h"

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDBGridModel::SetQuery(TADOQuery* query) {
  // Setting the same query again does not reset the view.
  if (query_ == query) return;
  query_ = query;
  Reset();
}

int TDBGridModel::AddColumn(const TDBGridColumn& column) {
  const int at = static_cast<int>(columns_.size());
  beginInsertColumns(QModelIndex(), at, at);
  columns_.push_back(column);
  endInsertColumns();
  // Rebinds every column, so the new one gets its field index at once when the query is open.
  BindFields();
  return at;
}

void TDBGridModel::ColumnChanged(int column) {
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDBGridModel::BindFields() {
  for (TDBGridColumn& c : columns_) {
    // -1 means unbound, and that column's cells show empty.
    c.FieldIndex = -1;
    if (query_ && query_->Active()) {
      if (TField* f = query_->FindField(c.Field)) c.FieldIndex = f->Index();
    }
  }
}

void TDBGridModel::Reset() {
  beginResetModel();
  rows_ = 0;
  if (query_ && query_->Active()) {
    try {
      // When RecordCount throws, the model shows no rows.
      rows_ = query_->RecordCount();
    } catch (const Exception&) {
      rows_ = 0;
    }
  }
  BindFields();
  endResetModel();
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString TDBGridModel::CellText(int row, int column) const {
  // Out-of-range or unbound requests give an empty text instead of reaching the query.
  if (!query_ || !query_->Active() || row < 0 || row >= rows_ || column < 0 ||
      column >= static_cast<int>(columns_.size()))
    return {};
  const int field = columns_[static_cast<size_t>(column)].FieldIndex;
  if (field < 0) return {};
  try {
    return QString::fromStdString(query_->DisplayTextAt(row, field));
  } catch (const std::exception&) {
    return {};  // a row that cannot be read paints empty; painting never fails
  }
}

int TDBGridModel::FindRowStartingWith(const QString& prefix, int column, int from, int rows) const {
  if (rows_ <= 0 || prefix.isEmpty()) return -1;
  const int count = std::min(rows, rows_);
  // Brings from into the range 0 to rows_ - 1: with rows_ 10, from 10 becomes 0 and -3 becomes 7.
  // From 8 with count 5 then checks rows 8, 9, 0, 1, 2.
  from = ((from % rows_) + rows_) % rows_;
  for (int i = 0; i < count; ++i) {
    const int row = (from + i) % rows_;
    // The prefix is matched case-insensitively against the cell's display text.
    if (CellText(row, column).startsWith(prefix, Qt::CaseInsensitive)) return row;
  }
  return -1;
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TDBGridColumn& c = columns_[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
      // Cells are always centred vertically, with the column's own horizontal alignment.
      return QVariant::fromValue(c.Alignment | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return {};
  const TDBGridColumn& c = columns_[static_cast<size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return c.Title;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(c.TitleAlignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
      // An invalid title colour gives no foreground, and the header uses its default colour.
      if (c.TitleColour.isValid()) return QBrush(c.TitleColour);
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // read-only
}

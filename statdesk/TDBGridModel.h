// The table model of TDBGrid: one column per bound field, one row per record of the
// query. Rows are read from the query on demand, by row number; nothing is copied
// ahead. Reset() re-reads the query's state (after it opened or closed); the grid
// calls it when the query tells it so.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <string>
#include <vector>

class TADOQuery;

struct TDBGridColumn {
  std::string Field;
  QString Title;
  bool Visible = true;
  int Width = 64;
  Qt::Alignment Alignment = Qt::AlignCenter;
  QColor TitleColour;
  Qt::Alignment TitleAlignment = Qt::AlignCenter;
  int FieldIndex = -1;  // position of Field in the open query, -1 when absent
};

class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDBGridModel(QObject* parent = nullptr);

  void SetQuery(TADOQuery* query);
  TADOQuery* Query() const { return query_; }

  std::vector<TDBGridColumn>& Columns() { return columns_; }
  const std::vector<TDBGridColumn>& Columns() const { return columns_; }
  int AddColumn(const TDBGridColumn& column);
  void ColumnChanged(int column);

  // Re-reads the query's row count and field positions.
  void Reset();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QString CellText(int row, int column) const;

  // The first of at most `rows` rows from row `from` on (going on at the top after the
  // last row) whose text in the column begins with the prefix, ignoring case; -1 when
  // none does. Only those rows are read.
  int FindRowStartingWith(const QString& prefix, int column, int from, int rows) const;

 private:
  void BindFields();

  TADOQuery* query_ = nullptr;
  std::vector<TDBGridColumn> columns_;
  int rows_ = 0;
};

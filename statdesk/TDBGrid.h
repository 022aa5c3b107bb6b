// The data grid of the job tables: a read-only table view over a TADOQuery.
//
// Its model reads rows through the query by row number, only for the rows the view
// asks for, so a month of a million jobs scrolls without copying every row. The grid
// follows the query: it resets when the query opens or closes and moves its current
// row with the query's cursor (a run of moves without the event loop in between, such
// as a walk over every record, is shown once, when the loop comes back). It never
// opens or closes the query itself.
// Columns are bound by field name; each has a title, a visibility, a width, a cell
// alignment, a title colour and a title alignment. Whole-row selection, no indicator
// column, no border; background RGB 213,220,238, fixed cells 124,167,235, blue cell
// text. Cell and title texts are plain text.
// Type-ahead: keys typed within the keyboard input interval make a prefix that moves
// the current row to the next row whose text in the current column begins with it (a
// key typed again and again steps through the rows of that letter), as item views do;
// but only the next TypeAheadRows rows are read, so that a key costs the same in a
// month of a million jobs as in a small one. An empty search begins a new prefix.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QTableView>
#include <string>

class QMenu;
class TADOQuery;
class TDBGridModel;

class TDBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  // The query whose rows the grid shows (nullptr: none).
  void SetDataSource(TADOQuery* query);
  TADOQuery* DataSource() const;

  // Columns. AddColumn appends one and returns its index.
  int AddColumn(const std::string& field, const QString& title, bool visible,
                Qt::Alignment alignment, const QColor& titleColour,
                Qt::Alignment titleAlignment = Qt::AlignCenter);
  // The 49 job-table columns with their titles, visibility at creation and alignments;
  // blocked = true gives the blocked grid's titles.
  void AddJobColumns(bool blocked);
  int ColumnCount() const;
  std::string ColumnField(int column) const;
  QString ColumnTitle(int column) const;
  void SetColumnTitle(int column, const QString& title);
  bool ColumnVisible(int column) const;
  void SetColumnVisible(int column, bool visible);
  // A hidden column keeps the width it is given and shows with it.
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  Qt::Alignment ColumnAlignment(int column) const;
  QColor ColumnTitleColour(int column) const;
  Qt::Alignment ColumnTitleAlignment(int column) const;

  // Whether the selected row stays drawn while the grid has no focus.
  void SetAlwaysShowSelection(bool on);
  bool AlwaysShowSelection() const { return alwaysShowSelection_; }

  // The pop-up menu shown on a right click (nullptr: none).
  void SetPopupMenu(QMenu* menu);
  QMenu* PopupMenu() const { return popupMenu_; }

  // The row that is current in the query (-1 when it is closed or empty).
  int CurrentRow() const;
  // Display text of a cell as the grid shows it (row and grid column).
  QString CellText(int row, int column) const;
  // Number of rows the view has (the query's record count, 0 when closed).
  int RowCount() const;

  TDBGridModel* Model() const { return model_; }

  // Rows that one key of the type-ahead reads at most.
  static constexpr int TypeAheadRows = 500;
  void keyboardSearch(const QString& search) override;

  static const QColor BackgroundColour;
  static const QColor FixedColour;
  static const QColor CellTextColour;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ApplyColumn(int column);
  void FollowQuery();
  void QueryMoved();
  void UpdateSelectionColours();

  TDBGridModel* model_;
  QMenu* popupMenu_ = nullptr;
  bool alwaysShowSelection_ = false;
  bool followPending_ = false;
  QString typed_;              // the type-ahead prefix so far
  QElapsedTimer lastKey_;
};

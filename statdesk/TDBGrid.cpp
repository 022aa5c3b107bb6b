/*
 * Sets up the grid view, binds it to a query through TDBGridModel and keeps the selection and the
 * query's cursor in step both ways. SetDataSource drops the old query's connections and connects
 * the new one's opened, closed, currentRowChanged and destroyed signals. A move of the query goes
 * through QueryMoved, which runs FollowQuery at once and once more after the event loop returns. A
 * row picked in the view calls SetRecNo, and is skipped when the query is already there, so
 * neither direction echoes the other. Column settings live in the model's column list, and
 * ApplyColumn copies width and visibility to the header.
 */
#include "TDBGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>

#include "JobColumns.h"
#include "TADOQuery.h"
#include "TDBGridModel.h"

const QColor TDBGrid::BackgroundColour(213, 220, 238);
const QColor TDBGrid::FixedColour(124, 167, 235);
const QColor TDBGrid::CellTextColour(0, 0, 255);

namespace {
// Title colour of the job columns flagged NavyTitle.
const QColor kNavy(0, 0, 128);
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDBGridModel(this)) {
  setModel(model_);
  verticalHeader()->hide();  // no indicator column
  // Rows are the font's line height plus 4 pixels, and can be dragged no lower than plus 2.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(true);
  setShowGrid(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);  // cells clip their text as a data grid does
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  QFont f("MS Sans Serif");
  f.setPointSize(8);
  setFont(f);

  QPalette p = palette();
  p.setColor(QPalette::Base, BackgroundColour);
  p.setColor(QPalette::Window, BackgroundColour);
  p.setColor(QPalette::Text, CellTextColour);
  p.setColor(QPalette::Button, FixedColour);
  setPalette(p);
  // Applies the inactive highlight for alwaysShowSelection_, which starts false, so by default the
  // selected row looks like the others once the grid loses focus.
  UpdateSelectionColours();
  // Fixed cells (the title row) in their own colour; title texts take each column's
  // colour from the model.
  horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: rgb(%1,%2,%3); "
                     "border: 0px; border-right: 1px solid rgb(90,120,190); "
                     "border-bottom: 1px solid rgb(90,120,190); padding: 1px 2px; }")
          .arg(FixedColour.red())
          .arg(FixedColour.green())
          .arg(FixedColour.blue()));

  // A row picked in the grid becomes the query's current record, as in a data grid.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            TADOQuery* q = model_->Query();
            if (!now.isValid() || !q || !q->Active()) return;
            // The query already at this row means the move came from FollowQuery reacting to the
            // query, so nothing is sent back.
            if (q->CurrentRow() == now.row()) return;
            try {
              // Rows are 0-based and SetRecNo takes 1-based numbers: row 0 is record 1.
              q->SetRecNo(now.row() + 1);
            } catch (const std::exception&) {
            }
          });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TADOQuery* query) {
  // Removes every connection from the old query to this grid, so its signals no longer reset or
  // move this grid.
  if (TADOQuery* old = model_->Query()) disconnect(old, nullptr, this, nullptr);
  model_->SetQuery(query);
  if (query) {
    connect(query, &TADOQuery::opened, this, [this] {
      model_->Reset();
      FollowQuery();
    });
    connect(query, &TADOQuery::closed, this, [this] { model_->Reset(); });
    connect(query, &TADOQuery::currentRowChanged, this, [this](int) { QueryMoved(); });
    connect(query, &QObject::destroyed, this, [this] {
      // The model forgets the query so that it never reads through a destroyed one.
      model_->SetQuery(nullptr);
    });
  }
  // Pushes each column's stored width and visibility to the header again after the model has taken
  // the new query, then selects the query's current row.
  for (int i = 0; i < ColumnCount(); ++i) ApplyColumn(i);
  FollowQuery();
}

TADOQuery* TDBGrid::DataSource() const { return model_->Query(); }

void TDBGrid::QueryMoved() {
  // The first move shows at once; the moves that follow it before the event loop
  // comes back (a walk over every record) are shown once, when it does.
  if (followPending_) return;
  // Example: a loop of 1000 moves runs FollowQuery for the first, returns early for the other 999
  // while the flag is set, and the timer runs it once more for the last row: two selections in
  // all.
  FollowQuery();
  followPending_ = true;
  QTimer::singleShot(0, this, [this] {
    followPending_ = false;
    FollowQuery();
  });
}

void TDBGrid::FollowQuery() {
  TADOQuery* q = model_->Query();
  const int row = (q && q->Active()) ? q->CurrentRow() : -1;
  // A row outside the model's count (query closed, empty, or not yet reset) selects nothing.
  if (row < 0 || row >= model_->rowCount()) return;
  int column = 0;
  while (column < ColumnCount() && isColumnHidden(column)) ++column;
  if (column >= ColumnCount()) column = 0;
  const QModelIndex at = model_->index(row, column);
  if (!at.isValid()) return;
  // The selection is set only when the row differs, but the row is always scrolled into view.
  if (currentIndex().row() != row)
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
  scrollTo(at);
}

int TDBGrid::AddColumn(const std::string& field, const QString& title, bool visible,
                       Qt::Alignment alignment, const QColor& titleColour,
                       Qt::Alignment titleAlignment) {
  TDBGridColumn c;
  c.Field = field;
  c.Title = title;
  c.Visible = visible;
  c.Alignment = alignment;
  c.TitleColour = titleColour;
  c.TitleAlignment = titleAlignment;
  // Every new column starts 64 pixels wide.
  c.Width = 64;
  const int at = model_->AddColumn(c);
  ApplyColumn(at);
  return at;
}

void TDBGrid::AddJobColumns(bool blocked) {
  for (const JobColumn& c : JobColumns::All()) {
    // Any alignment other than Left is centred.
    const auto align = [](::ColumnAlignment a) {
      return a == ::ColumnAlignment::Left ? Qt::AlignLeft : Qt::AlignHCenter;
    };
    // Titles that are not navy take the palette's window text colour as it is when the columns are
    // added.
    const QColor titleColour =
        c.NavyTitle ? kNavy : palette().color(QPalette::WindowText);
    AddColumn(c.Field, QString::fromUtf8(JobColumns::Title(c.Index, blocked)),
              c.ShownAtCreation, align(c.CellAlignment), titleColour,
              align(c.TitleAlignment));
  }
}

int TDBGrid::ColumnCount() const { return static_cast<int>(model_->Columns().size()); }

std::string TDBGrid::ColumnField(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).Field;
}

QString TDBGrid::ColumnTitle(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).Title;
}

void TDBGrid::SetColumnTitle(int column, const QString& title) {
  model_->Columns().at(static_cast<size_t>(column)).Title = title;
  model_->ColumnChanged(column);
}

bool TDBGrid::ColumnVisible(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).Visible;
}

void TDBGrid::SetColumnVisible(int column, bool visible) {
  model_->Columns().at(static_cast<size_t>(column)).Visible = visible;
  ApplyColumn(column);
}

int TDBGrid::ColumnWidth(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).Width;
}

void TDBGrid::SetColumnWidth(int column, int width) {
  model_->Columns().at(static_cast<size_t>(column)).Width = width;
  ApplyColumn(column);
}

Qt::Alignment TDBGrid::ColumnAlignment(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).Alignment;
}

QColor TDBGrid::ColumnTitleColour(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).TitleColour;
}

Qt::Alignment TDBGrid::ColumnTitleAlignment(int column) const {
  return model_->Columns().at(static_cast<size_t>(column)).TitleAlignment;
}

void TDBGrid::ApplyColumn(int column) {
  const TDBGridColumn& c = model_->Columns().at(static_cast<size_t>(column));
  // The width first: a hidden section keeps it for when it shows again.
  if (isColumnHidden(column)) setColumnHidden(column, false);
  QTableView::setColumnWidth(column, c.Width);
  setColumnHidden(column, !c.Visible);
}

void TDBGrid::keyboardSearch(const QString& search) {
  if (search.isEmpty()) {  // an empty search begins a new prefix
    typed_.clear();
    lastKey_.invalidate();
    return;
  }
  if (model_->rowCount() == 0) return;
  // The new key continues the prefix only if the previous key came within the application's
  // keyboard input interval.
  const bool goesOn = lastKey_.isValid() && lastKey_.elapsed() <= QApplication::keyboardInputInterval();
  lastKey_.start();
  typed_ = goesOn ? typed_ + search : search;
  // A new prefix starts after the current row, a longer one at it; the same key again
  // and again steps through the rows of that letter.
  QString prefix = typed_;
  bool next = !goesOn;
  // Example: "aaa" typed quickly collapses to "a" and searches from the row after the current one,
  // giving the next row that starts with a. "ab" stays "ab" and searches from the current row,
  // which stays selected if it matches.
  if (prefix.size() > 1 && prefix.count(prefix.back()) == prefix.size()) {
    prefix = prefix.back();
    next = true;
  }
  QModelIndex current = currentIndex();
  // The search column is the current one, moved right past hidden columns; with none visible the
  // key does nothing.
  int column = current.isValid() ? current.column() : 0;
  while (column < ColumnCount() && isColumnHidden(column)) ++column;
  if (column >= ColumnCount()) return;
  // Without a current index the search starts at row 0 and includes it.
  const int from = current.isValid() ? current.row() + (next ? 1 : 0) : 0;
  // The model wraps past the last row and reads at most TypeAheadRows rows.
  const int row = model_->FindRowStartingWith(prefix, column, from, TypeAheadRows);
  // No match leaves the selection alone, but typed_ keeps the key, so the next key still extends
  // the prefix.
  if (row < 0) return;
  const QModelIndex at = model_->index(row, column);
  selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(at);
}

int TDBGrid::CurrentRow() const {
  TADOQuery* q = model_->Query();
  return (q && q->Active()) ? q->CurrentRow() : -1;
}

QString TDBGrid::CellText(int row, int column) const { return model_->CellText(row, column); }

int TDBGrid::RowCount() const { return model_->rowCount(); }

void TDBGrid::SetAlwaysShowSelection(bool on) {
  alwaysShowSelection_ = on;
  UpdateSelectionColours();
}

void TDBGrid::UpdateSelectionColours() {
  QPalette p = palette();
  // QPalette() is the application's default palette, so the highlight comes from there and not
  // from the colours this grid set on itself.
  const QColor highlight = QPalette().color(QPalette::Active, QPalette::Highlight);
  const QColor highlighted = QPalette().color(QPalette::Active, QPalette::HighlightedText);
  p.setColor(QPalette::Active, QPalette::Highlight, highlight);
  p.setColor(QPalette::Active, QPalette::HighlightedText, highlighted);
  // Without focus the selected row is drawn as the others unless it is to stay shown.
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             alwaysShowSelection_ ? highlight : BackgroundColour);
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             alwaysShowSelection_ ? highlighted : CellTextColour);
  setPalette(p);
}

void TDBGrid::SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void TDBGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (popupMenu_) {
    // exec blocks until the menu closes, and accepting the event keeps the base class from
    // handling it as well.
    popupMenu_->exec(event->globalPos());
    event->accept();
    return;
  }
  QTableView::contextMenuEvent(event);
}

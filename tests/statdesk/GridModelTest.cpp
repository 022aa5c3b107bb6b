// The data grid over a real query on a SQLite month file: it follows the query's
// opening, closing and cursor, binds columns by field name, reads rows on demand and
// keeps its column settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <sqlite3.h>
#include <functional>
#include <stdexcept>
#include <string>

#include "JobColumns.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDBGridModel.h"
#include "TestEnv.h"

namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

// A small job table whose columns stand in another order than the grid's, and without
// the field "Cost"; `rows` jobs, user "user<i>" (or what userOf names), document "doc <i>".
std::string MakeMonth(int rows, const std::function<std::string(int)>& userOf = {}) {
  const std::string path = testenv::MakeDir("month") + "/month.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  Exec(db,
       "CREATE TABLE PrintedDocuments (pDocument TEXT, Submitted TEXT, pUserName TEXT, "
       "TotalPages INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO PrintedDocuments VALUES (?, ?, ?, ?)", -1, &st, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string doc = "doc " + std::to_string(i);
    const std::string user = userOf ? userOf(i) : "user" + std::to_string(i);
    char when[32];
    std::snprintf(when, sizeof when, "2026-03-%02d %02d:%02d:%02d", 1 + (i / 86400) % 28,
                  (i / 3600) % 24, (i / 60) % 60, i % 60);
    sqlite3_bind_text(st, 1, doc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, i % 7 + 1);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return path;
}

struct GridOverQuery {
  TADOQuery query;
  TDBGrid grid;
  explicit GridOverQuery(const std::string& path) {
    query.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                              ";Mode=Read");
    query.SQL.Add("SELECT * FROM PrintedDocuments ORDER BY Submitted ASC");
    grid.AddColumn("Submitted", "Job Submitted", true, Qt::AlignHCenter, QColor(0, 0, 128));
    grid.AddColumn("pUserName", "Job Owner", true, Qt::AlignHCenter, QColor(0, 0, 128));
    grid.AddColumn("pDocument", "Document Name", true, Qt::AlignLeft, QColor(0, 0, 128));
    grid.AddColumn("Cost", "Costs", true, Qt::AlignHCenter, QColor(), Qt::AlignLeft);
    grid.SetDataSource(&query);
    grid.resize(600, 300);
  }
};

TEST(GridModel, FollowsOpenCloseAndBindsColumnsByFieldName) {
  GridOverQuery g(MakeMonth(25));
  EXPECT_EQ(g.grid.RowCount(), 0) << "closed query, no rows";
  EXPECT_EQ(g.grid.CurrentRow(), -1);

  g.query.Open();
  ASSERT_EQ(g.grid.RowCount(), 25);
  // Bound by name, not by position: the file's first column is pDocument.
  EXPECT_EQ(g.grid.CellText(3, 2), "doc 3");
  EXPECT_EQ(g.grid.CellText(3, 1), "user3");
  EXPECT_EQ(g.grid.CellText(3, 0),
            QString::fromStdString(g.query.DisplayTextAt(3, g.query.FieldByName("Submitted")->Index())));
  EXPECT_EQ(g.grid.CellText(3, 3), "") << "a field the file lacks shows empty";
  EXPECT_EQ(g.grid.CellText(25, 1), "") << "past the last row";
  // The model serves the view the same texts.
  TDBGridModel* m = g.grid.Model();
  EXPECT_EQ(m->data(m->index(24, 2), Qt::DisplayRole).toString(), "doc 24");

  g.query.Close();
  EXPECT_EQ(g.grid.RowCount(), 0);
  EXPECT_EQ(g.grid.CellText(3, 2), "");

  // A new statement: the grid shows the new result when the query opens again.
  g.query.SQL.Clear();
  g.query.SQL.Add("SELECT * FROM PrintedDocuments WHERE (TotalPages = 1) ORDER BY Submitted ASC");
  g.query.Open();
  EXPECT_EQ(g.grid.RowCount(), g.query.RecordCount());
  EXPECT_EQ(g.grid.RowCount(), 4);  // jobs 0, 7, 14, 21
  EXPECT_EQ(g.grid.CellText(1, 2), "doc 7");
}

TEST(GridModel, CurrentRowFollowsTheQueryAndTheQueryFollowsTheGrid) {
  GridOverQuery g(MakeMonth(40));
  g.grid.show();
  g.query.Open();
  g.query.Last();
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), 39) << "the grid opens at the query's last record";
  EXPECT_EQ(g.grid.CurrentRow(), 39);
  QApplication::processEvents();
  g.query.First();
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), 0);
  g.query.SetRecNo(17);
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), 16);

  // A row picked in the grid becomes the query's record.
  g.grid.setCurrentIndex(g.grid.Model()->index(5, 1));
  EXPECT_EQ(g.query.RecNo(), 6);
  EXPECT_EQ(g.query.FieldByName("pDocument")->AsString(), "doc 5");
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), 5);
}

TEST(GridModel, AWalkOverEveryRecordEndsWithTheGridOnTheLastMove) {
  GridOverQuery g(MakeMonth(30));
  g.grid.show();
  g.query.Open();
  QApplication::processEvents();
  int seen = 0;
  for (g.query.First(); !g.query.Eof(); g.query.Next()) ++seen;
  EXPECT_EQ(seen, 30);
  g.query.SetRecNo(12);
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), 11);
  EXPECT_EQ(g.query.RecNo(), 12) << "following the query never moves it";
}

TEST(GridModel, ALargeMonthScrollsToItsLastRow) {
  const int rows = 60000;
  GridOverQuery g(MakeMonth(rows));
  g.grid.show();
  g.query.Open();
  ASSERT_EQ(g.grid.RowCount(), rows);
  g.query.Last();
  QApplication::processEvents();
  EXPECT_EQ(g.grid.currentIndex().row(), rows - 1);
  EXPECT_EQ(g.grid.verticalScrollBar()->value(), g.grid.verticalScrollBar()->maximum());
  const int shown = g.grid.rowAt(g.grid.viewport()->height() - 2);
  ASSERT_GE(shown, 0);
  EXPECT_EQ(g.grid.CellText(rows - 1, 2), QString("doc %1").arg(rows - 1));
}

TEST(GridModel, ReadOnlyWholeRowsNoIndicator) {
  GridOverQuery g(MakeMonth(3));
  g.query.Open();
  TDBGridModel* m = g.grid.Model();
  EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_EQ(g.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(g.grid.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(g.grid.verticalHeader()->isVisibleTo(&g.grid));
  EXPECT_EQ(g.grid.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(g.grid.palette().color(QPalette::Base), QColor(213, 220, 238));
  EXPECT_EQ(g.grid.palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST(GridModel, ColumnSettingsAndHiddenWidths) {
  TDBGrid grid;
  grid.AddJobColumns(true);
  ASSERT_EQ(grid.ColumnCount(), JobColumns::ColumnCount);
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    SCOPED_TRACE(i);
    const JobColumn& c = JobColumns::At(i);
    EXPECT_EQ(grid.ColumnField(i), c.Field);
    EXPECT_EQ(grid.ColumnTitle(i).toStdString(), c.BlockedTitle);
    EXPECT_EQ(grid.ColumnVisible(i), c.ShownAtCreation);
    EXPECT_EQ(grid.isColumnHidden(i), !c.ShownAtCreation);
    const bool left = std::string(c.Field) == "pDocument" || std::string(c.Field) == "pPrinterName";
    EXPECT_EQ(grid.ColumnAlignment(i), left ? Qt::AlignLeft : Qt::AlignHCenter);
    QVariant colour = grid.Model()->headerData(i, Qt::Horizontal, Qt::ForegroundRole);
    if (c.NavyTitle) {
      EXPECT_EQ(colour.value<QBrush>().color(), QColor(0, 0, 128));
    }
  }
  EXPECT_EQ(grid.ColumnTitleAlignment(48), Qt::AlignLeft);
  EXPECT_NE(grid.ColumnTitleColour(48), QColor(0, 0, 128));

  // Widths set on hidden columns stay for when they show.
  grid.SetColumnWidth(11, 110);
  grid.SetColumnWidth(0, 137);
  EXPECT_EQ(grid.ColumnWidth(11), 110);
  EXPECT_TRUE(grid.isColumnHidden(11));
  grid.SetColumnVisible(11, true);
  EXPECT_FALSE(grid.isColumnHidden(11));
  EXPECT_EQ(grid.columnWidth(11), 110);
  EXPECT_EQ(grid.columnWidth(0), 137);
  grid.SetColumnVisible(0, false);
  grid.SetColumnVisible(0, true);
  EXPECT_EQ(grid.columnWidth(0), 137);
}

TEST(GridModel, SelectionStaysDrawnWithoutFocusOnlyWhenAsked) {
  TDBGrid keeps, drops;
  keeps.SetAlwaysShowSelection(true);
  EXPECT_NE(keeps.palette().color(QPalette::Inactive, QPalette::Highlight),
            TDBGrid::BackgroundColour);
  EXPECT_EQ(drops.palette().color(QPalette::Inactive, QPalette::Highlight),
            TDBGrid::BackgroundColour);
}

TEST(GridModel, GridDropsAQueryThatIsDestroyed) {
  TDBGrid grid;
  grid.AddColumn("pUserName", "Job Owner", true, Qt::AlignHCenter, QColor());
  {
    TADOQuery query;
    grid.SetDataSource(&query);
  }
  EXPECT_EQ(grid.DataSource(), nullptr);
  EXPECT_EQ(grid.RowCount(), 0);
}

// Type-ahead in the current column: a new prefix looks from the row after the current
// one, a longer prefix keeps a row that still matches, the same key again steps to the
// next row of its letter, and the search goes on at the top; but a key reads at most
// TypeAheadRows rows, so a match further down is not reached by that key.
TEST(GridModel, TypeAheadFindsPrefixesWithinItsBoundOfRows) {
  const int bound = TDBGrid::TypeAheadRows;
  const int rows = 3 * bound;
  const int zoe = bound / 2, far = 2 * bound + bound / 2;
  GridOverQuery g(MakeMonth(rows, [&](int i) {
    return i == zoe ? "zoe" : i == zoe + 1 ? "Zora" : i == far ? "zelda" : "user" + std::to_string(i);
  }));
  g.grid.show();
  g.query.Open();
  ASSERT_EQ(g.grid.RowCount(), rows);
  const int owner = 1;
  const auto at = [&](int row) { g.grid.setCurrentIndex(g.grid.Model()->index(row, owner)); };
  const int interval = QApplication::keyboardInputInterval();
  QApplication::setKeyboardInputInterval(60000);  // the keys of one case make one prefix
  const auto type = [&](const char* keys) {
    g.grid.keyboardSearch(QString());  // a prefix of its own, as after a pause
    QTest::keyClicks(&g.grid, keys);
    return g.grid.currentIndex().row();
  };
  at(0);
  EXPECT_EQ(type("z"), zoe);
  EXPECT_EQ(g.query.RecNo(), zoe + 1) << "the query follows the grid";
  at(0);
  EXPECT_EQ(type("zor"), zoe + 1) << "a longer prefix";
  at(0);
  EXPECT_EQ(type("zz"), zoe + 1) << "the same key again: the next row of its letter";
  at(bound);
  EXPECT_EQ(type("z"), bound) << "zelda lies beyond the rows that one key reads";
  at(far - bound / 2);
  EXPECT_EQ(type("Z"), far) << "case is ignored";
  at(rows - 10);
  EXPECT_EQ(type("zo"), zoe) << "on from the top";
  at(5);
  EXPECT_EQ(type("q"), 5) << "no match: the row stays";
  QApplication::setKeyboardInputInterval(interval);
}

}  // namespace

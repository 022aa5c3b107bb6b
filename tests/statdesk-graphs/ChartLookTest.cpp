// What the graph pages show for a month of 60 printers and 500 users, read from the
// charts' scenes and legends on the real window: every day number whole, one legend
// entry per series, distinct colours, dashed grids, mouse zoom and pan, pie marks that
// do not overlap and legend entries that are not cut, readable titles.
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGraphicsPathItem>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <set>

#include "BigMonthTest.h"
#include "MonthCounts.h"
#include "TChart.h"
#include "TChartLegend.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"

namespace {

class ChartLookTest : public BigMonthTest {
 protected:
  void SetUp() override {
    BigMonthTest::SetUp();
    SYSTEMTIME day{};
    day.wYear = 2025;
    day.wMonth = 3;
    day.wDay = 11;
    LoadBigMonth(day, 4000);
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The texts of the chart's own text items (titles, axis labels).
  static std::vector<QString> Texts(TChart* chart) {
    std::vector<QString> texts;
    for (QGraphicsItem* item : chart->scene()->items())
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
        texts.push_back(text->toPlainText());
    return texts;
  }
  TChart* UsageCharts(int i) const {
    TChart* charts[] = {form_->tchPrintJobByDay, form_->tchUsersByDay, form_->tchPrintJobsByPrinter,
                        form_->tchPrintJobsByUser};
    return charts[i];
  }
};

}  // namespace

// Usage page: every day number on every chart whole, one legend entry per series by
// title, the first 14 series in 14 colours, dashed grids, bold titles with a shadow.
TEST_F(ChartLookTest, UsageChartsShowEveryDayAndEverySeries) {
  form_->JvXPBarMode->ClickItem(1);
  Settle();
  for (int c = 0; c < 4; ++c) {
    TChart* chart = UsageCharts(c);
    SCOPED_TRACE(chart->Title().toStdString());
    std::set<QString> days;
    for (const QString& text : Texts(chart)) {
      EXPECT_FALSE(text.contains(QChar(0x2026)) || text.contains(QStringLiteral("..."))) << text.toStdString();
      days.insert(text);
    }
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(days.count(QString::number(d)), 1u) << d;
    for (QAbstractAxis* axis : chart->chart()->axes()) EXPECT_EQ(axis->gridLinePen().style(), Qt::DashLine);
    // The title: bold, over a shadow.
    bool titled = false;
    for (QGraphicsItem* item : chart->chart()->childItems())
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText() == chart->Title())
        titled = text->font().bold() && dynamic_cast<QGraphicsDropShadowEffect*>(text->graphicsEffect());
    EXPECT_TRUE(titled);
  }
  for (TChart* chart : {form_->tchPrintJobsByPrinter, form_->tchPrintJobsByUser}) {
    SCOPED_TRACE(chart->Title().toStdString());
    const ChartData& data = chart->Data();
    ASSERT_GE(data.SeriesCount(), 60);
    ASSERT_TRUE(chart->Legend()->isVisible());
    ASSERT_EQ(chart->Legend()->count(), data.SeriesCount());
    for (int i = 0; i < data.SeriesCount(); ++i)
      EXPECT_EQ(chart->Legend()->FullText(i).toStdString(), data.At(i).Title);
    // Beside the plot, not over it; the plot keeps most of the chart's width.
    EXPECT_GE(chart->Legend()->geometry().left(), chart->chart()->plotArea().right());
    EXPECT_GE(chart->chart()->plotArea().width(), 0.7 * chart->width());
    std::set<QRgb> colours;
    const QList<QAbstractSeries*> lines = chart->chart()->series();
    for (int i = 0; i < ChartData::PaletteSize; ++i)
      colours.insert(static_cast<QLineSeries*>(lines[i])->pen().color().rgb());
    EXPECT_EQ(colours.size(), static_cast<size_t>(ChartData::PaletteSize));
  }
}

// The mouse on a day chart: the wheel zooms in, a drag with the right button pans, a
// right click shows the whole month again.
TEST_F(ChartLookTest, WheelZoomsAndRightDragPans) {
  form_->JvXPBarMode->ClickItem(1);
  Settle();
  for (TChart* chart : {form_->tchPrintJobByDay, form_->tchPrintJobsByPrinter}) {
    SCOPED_TRACE(chart->Title().toStdString());
    QWidget* port = chart->viewport();
    const QPointF centre = chart->chart()->plotArea().center();
    QWheelEvent wheel(centre, port->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_TRUE(chart->chart()->isZoomed());
    QAbstractAxis* bottom = chart->chart()->axes(Qt::Horizontal).front();
    auto first = [bottom] {
      if (auto* v = qobject_cast<QValueAxis*>(bottom)) return v->min();
      return static_cast<qreal>(static_cast<QBarCategoryAxis*>(bottom)->categories().indexOf(
          static_cast<QBarCategoryAxis*>(bottom)->min()));
    };
    const qreal before = first();
    QTest::mousePress(port, Qt::RightButton, {}, centre.toPoint());
    QTest::mouseMove(port, centre.toPoint() + QPoint(-60, 0));
    QTest::mouseRelease(port, Qt::RightButton, {}, centre.toPoint() + QPoint(-60, 0));
    EXPECT_GT(first(), before);
    QTest::mouseClick(port, Qt::RightButton, {}, centre.toPoint());
    EXPECT_FALSE(chart->chart()->isZoomed());
  }
}

// Pies: a mark per slice with its label and value, no two overlapping, none over the
// title, inside the part of the chart that the window shows (every printer's when the
// window is large). Legend entries carry the label and the share, each wholly inside its cell.
TEST_F(ChartLookTest, PieMarksDoNotOverlapAndLegendsAreWhole) {
  form_->JvXPBarMode->ClickItem(2);
  Settle();
  auto check = [](TChart* chart, bool all) {
    SCOPED_TRACE(chart->Title().toStdString());
    auto* pie = static_cast<QPieSeries*>(chart->chart()->series().front());
    const std::vector<TChart::Mark> marks = chart->PieMarks();
    ASSERT_GT(marks.size(), 0u);
    if (all) {
      EXPECT_EQ(static_cast<int>(marks.size()), pie->count());
    }
    std::set<QString> labels, marked;
    for (QPieSlice* slice : pie->slices()) labels.insert(slice->label());
    QRect shown(QPoint(0, 0), chart->size());
    for (QWidget* w = chart->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
      shown &= QRect(chart->mapFrom(w, QPoint(0, 0)), w->size());
    QRectF title;
    for (QGraphicsItem* item : chart->chart()->childItems())
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText() == chart->Title())
        title = text->mapRectToParent(text->boundingRect());
    ASSERT_FALSE(title.isEmpty());
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(labels.count(marks[i].Text), 1u) << marks[i].Text.toStdString();
      EXPECT_FALSE(marks[i].Box.intersects(title)) << marks[i].Text.toStdString();
      EXPECT_TRUE(marked.insert(marks[i].Text).second) << marks[i].Text.toStdString();
      EXPECT_TRUE(QRectF(shown).contains(marks[i].Box)) << marks[i].Text.toStdString();
      for (size_t j = i + 1; j < marks.size(); ++j)
        ASSERT_FALSE(marks[i].Box.intersects(marks[j].Box)) << marks[i].Text.toStdString() << " / " << marks[j].Text.toStdString();
    }
    TChartLegend* legend = chart->Legend();
    ASSERT_EQ(legend->count(), pie->count());
    const QFontMetrics metrics(legend->font());
    for (int i = 0; i < legend->count(); ++i) {
      EXPECT_TRUE(legend->FullText(i).startsWith(QString::fromStdString(chart->Data().At(0).Points[static_cast<size_t>(i)].Label)));
      const QString text = legend->ShownText(i);
      EXPECT_TRUE(text.endsWith(QStringLiteral(" %"))) << text.toStdString();
      EXPECT_GE(legend->visualItemRect(legend->item(i)).width(),
                metrics.horizontalAdvance(text) + legend->iconSize().width()) << text.toStdString();
    }
  };
  check(form_->tchJobsByPrinter, false);
  check(form_->tchJobsByUser, false);
  // A larger window has room for the mark of every printer.
  form_->resize(1200, 950);
  Settle();
  check(form_->tchJobsByPrinter, true);
}

namespace {

// The big month with one printer more, whose name is 200 characters long (Cyrillic
// and CJK among them), printing on the calendar's day.
class DistributionPageTest : public BigMonthTest {
 protected:
  void SetUp() override {
    BigMonthTest::SetUp();
    day_ = Date(2025, 3, 11);
    longName_ = LongPrinterName();
    LoadBigMonth(day_, 4000, [this](const std::string& path) { AddLongNamedPrinter(path, day_, 30); });
  }
  SYSTEMTIME day_{};
  std::string longName_;
};

// The part of a widget that its window shows, in the widget's coordinates.
QRect InWindow(QWidget* w) {
  QRect shown(QPoint(0, 0), w->size());
  for (QWidget* up = w->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
    shown &= QRect(w->mapFrom(up, QPoint(0, 0)), up->size());
  return shown;
}

}  // namespace

// At the first size and in a large window: both pies, their legends and marks inside
// the window; every legend entry with its share (one decimal) in view; the pie of the
// 200-character printer name in sight with its mark cut, not the pie; marks and leader
// lines clear of the titles.
TEST_F(DistributionPageTest, PiesFitTheirWindowAtEverySize) {
  form_->JvXPBarMode->ClickItem(2);
  for (QSize size : {QSize(731, 731), QSize(1270, 990)}) {
    SCOPED_TRACE(size.width());
    form_->resize(size);
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    for (TChart* chart : {form_->tchJobsByPrinter, form_->tchJobsByUser}) {
      SCOPED_TRACE(chart->Title().toStdString());
      const QRect shown = InWindow(chart);
      auto* pie = static_cast<QPieSeries*>(chart->chart()->series().front());
      const QRectF plot = chart->chart()->plotArea();
      const QPointF centre(plot.left() + pie->horizontalPosition() * plot.width(),
                           plot.top() + pie->verticalPosition() * plot.height());
      const double radius = pie->pieSize() * std::min(plot.width(), plot.height()) / 2;
      EXPECT_GE(radius, 30);
      EXPECT_TRUE(QRectF(shown).contains(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius))))
          << "the pie leaves the window";
      QRectF title;
      for (QGraphicsItem* item : chart->chart()->childItems())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->toPlainText() == chart->Title())
          title = text->mapRectToParent(text->boundingRect());
      EXPECT_TRUE(QRectF(shown).contains(title));
      for (const TChart::Mark& mark : chart->PieMarks()) {
        EXPECT_TRUE(QRectF(shown).contains(mark.Box)) << mark.Text.toStdString();
        EXPECT_FALSE(mark.Box.intersects(title)) << mark.Text.toStdString();
      }
      // Leader lines: the marks' paths.
      for (QGraphicsItem* item : chart->scene()->items()) {
        if (auto* path = dynamic_cast<QGraphicsPathItem*>(item); path && path->isVisible()) {
          EXPECT_FALSE(path->sceneBoundingRect().intersects(title)) << "a leader line under the title";
        }
      }
      TChartLegend* legend = chart->Legend();
      ASSERT_TRUE(legend->isVisible());
      EXPECT_TRUE(QRect(QPoint(0, 0), form_->size()).contains(QRect(legend->mapTo(form_, QPoint(0, 0)), legend->size())))
          << "the legend leaves the window";
      ASSERT_EQ(legend->count(), pie->count());
      const QRegularExpression share(QStringLiteral(" \\d+\\.\\d %$"));
      for (int i = 0; i < legend->count(); ++i) {
        const QString text = legend->ShownText(i);
        EXPECT_TRUE(share.match(text).hasMatch()) << text.toStdString();
        EXPECT_TRUE(text.endsWith(legend->Entries()[static_cast<size_t>(i)].Share)) << text.toStdString();
        EXPECT_LE(QFontMetrics(legend->font()).horizontalAdvance(text) + legend->iconSize().width(),
                  legend->visualItemRect(legend->item(i)).width())
            << text.toStdString();
      }
    }
    // The long name's slice has its mark, cut to fit.
    bool longMarked = false;
    for (const TChart::Mark& mark : form_->tchJobsByPrinter->PieMarks())
      longMarked = longMarked || mark.Text.startsWith(QString::fromStdString(longName_).left(10));
    EXPECT_TRUE(longMarked);
  }
}

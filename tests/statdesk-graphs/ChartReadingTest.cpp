// What a user reads on a chart of its own, shown at the usage page's chart size, looked
// at on the chart's scene: day charts after zoom, pan and the right click that shows
// the whole month again (value marks over their own bars, inside the view, never over
// each other, also at five-digit counts; no repeated day label; whole-number value
// ticks), line legends as wide as the window lets them be, and pies whose slices keep
// their colours.
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "ChartData.h"
#include "TChart.h"
#include "TChartLegend.h"

namespace {

void Settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QTest::qWait(5);
  }
}

// A visible text on the chart's scene, in chart coordinates.
struct Text {
  QString text;
  QRectF box;
};

std::vector<Text> Texts(TChart* chart) {
  std::vector<Text> texts;
  for (QGraphicsItem* item : chart->scene()->items()) {
    if (!item->isVisible()) continue;
    QString text;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) text = t->toPlainText();
    else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item)) text = s->text();
    else continue;
    if (text.isEmpty()) continue;
    // Every text item on the way up must be shown, or the text is not on screen.
    bool shown = true;
    for (QGraphicsItem* up = item; up; up = up->parentItem()) shown = shown && up->isVisible() && up->opacity() > 0;
    if (shown) texts.push_back({text, chart->chart()->mapFromScene(item->sceneBoundingRect()).boundingRect()});
  }
  return texts;
}

// The day that x lies on, and the days the bottom axis shows.
double DayAt(TChart* chart, QAbstractSeries* series, double x) {
  const QPointF a = chart->chart()->mapToPosition(QPointF(0, 0), series);
  const QPointF b = chart->chart()->mapToPosition(QPointF(1, 0), series);
  return (x - a.x()) / (b.x() - a.x());
}

std::pair<double, double> DaysShown(TChart* chart) {
  QAbstractAxis* bottom = chart->chart()->axes(Qt::Horizontal).front();
  if (auto* v = qobject_cast<QValueAxis*>(bottom)) return {v->min(), v->max()};
  auto* c = static_cast<QBarCategoryAxis*>(bottom);
  return {c->min().toDouble(), c->max().toDouble()};
}

class ChartOnItsOwn : public ::testing::Test {
 protected:
  // A day chart as the usage page makes it: an empty fast line, then the day bars.
  TChart* BarChart(const std::vector<double>& byDay) {
    Make(TChart::Style::Days);
    ChartData& data = chart_->Data();
    data.AddSeries(ChartData::Kind::FastLine, "FastLineSeries1");
    data.AddSeries(ChartData::Kind::Bar, "LineSeries1", 0x0000FF);
    for (size_t d = 0; d < byDay.size(); ++d) data.AddXY(1, static_cast<double>(d + 1), byDay[d]);
    chart_->SetLegendVisible(false);
    chart_->Sync();
    Settle();
    return chart_;
  }
  TChart* LineChart(const std::vector<std::string>& names) {
    Make(TChart::Style::Days);
    ChartData& data = chart_->Data();
    for (size_t i = 0; i < names.size(); ++i) {
      const int s = data.AddSeries(ChartData::Kind::Line);
      data.SetTitle(s, names[i]);
      for (int d = 1; d <= 31; ++d) data.AddXY(s, d, (d * 7 + static_cast<int>(i) * 13) % 40);
    }
    chart_->Sync();
    Settle();
    return chart_;
  }
  TChart* Pie(const std::vector<std::pair<std::string, double>>& slices, QSize size = QSize(808, 300)) {
    Make(TChart::Style::Pie, size);
    ChartData& data = chart_->Data();
    data.AddSeries(ChartData::Kind::Pie, "LineSeries2");
    for (const auto& [label, value] : slices) data.AddPie(0, value, label);
    chart_->Sync();
    Settle();
    return chart_;
  }
  void Make(TChart::Style style, QSize size = QSize(727, 140)) {
    window_ = std::make_unique<QWidget>();
    window_->resize(size);
    chart_ = new TChart(style, window_.get());
    chart_->SetTitle(QStringLiteral("Print Jobs by Day"));
    chart_->setGeometry(QRect(QPoint(0, 0), size));
    window_->show();
    Settle();
  }
  void Wheel(int notches, QPointF at = {}) {
    if (at.isNull()) at = chart_->chart()->plotArea().center();
    for (int i = 0; i < notches; ++i) {
      QWheelEvent wheel(at, chart_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(chart_->viewport(), &wheel);
      Settle();
    }
    QTest::qWait(400);  // the zoom's animation
    Settle();
  }
  void RightDrag(int dx) {
    const QPoint at = chart_->chart()->plotArea().center().toPoint();
    QTest::mousePress(chart_->viewport(), Qt::RightButton, {}, at);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(chart_->viewport(), at + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(chart_->viewport(), Qt::RightButton, {}, at + QPoint(dx, 0));
    Settle();
  }
  void RightClick() {
    QTest::mouseClick(chart_->viewport(), Qt::RightButton, {}, chart_->chart()->plotArea().center().toPoint());
    QTest::qWait(400);
    Settle();
  }

  // The value marks over the bars: texts inside the plot area (the axes' labels lie
  // outside it). Each must stand over its own day's bar and read its value, lie wholly
  // inside the view and clear of every other; a bar wholly in view without a mark is
  // counted.
  int CheckBarMarks(const std::vector<double>& byDay, const char* when) {
    SCOPED_TRACE(when);
    auto* bars = qobject_cast<QBarSeries*>(chart_->chart()->series().back());
    const QRectF plot = chart_->chart()->plotArea();
    std::vector<Text> marks;
    for (const Text& t : Texts(chart_))
      if (t.box.intersects(plot) && t.text != chart_->Title()) marks.push_back(t);
    std::set<int> marked;
    for (size_t i = 0; i < marks.size(); ++i) {
      const Text& m = marks[i];
      EXPECT_TRUE(plot.adjusted(-1, -1, 1, 1).contains(m.box)) << m.text.toStdString() << " leaves the view";
      const int day = static_cast<int>(std::lround(DayAt(chart_, bars, m.box.center().x()))) + 1;
      const bool known = day >= 1 && day <= static_cast<int>(byDay.size());
      EXPECT_TRUE(known && m.text == QString::number(byDay[static_cast<size_t>(day - 1)], 'g', 10))
          << m.text.toStdString() << " stands over day " << day;
      marked.insert(day);
      for (size_t j = i + 1; j < marks.size(); ++j)
        EXPECT_FALSE(m.box.intersects(marks[j].box)) << m.text.toStdString() << " over " << marks[j].text.toStdString();
    }
    int missing = 0;
    for (int day = 1; day <= static_cast<int>(byDay.size()); ++day) {
      const double left = chart_->chart()->mapToPosition(QPointF(day - 1.4, 0), bars).x();
      const double right = chart_->chart()->mapToPosition(QPointF(day - 0.6, 0), bars).x();
      if (left >= plot.left() && right <= plot.right() && !marked.count(day)) ++missing;
    }
    return missing;
  }

  std::unique_ptr<QWidget> window_;
  TChart* chart_ = nullptr;
};

std::vector<double> Month(double base, double step) {
  std::vector<double> days;
  for (int d = 1; d <= 31; ++d) days.push_back(std::floor(base + step * ((d * 37) % 31)));
  return days;
}

}  // namespace

// Zoom, pan and the right click on a bar chart and a line chart: the right click shows
// days 1 to 31 again after a pan as after a zoom; the bar marks follow their bars.
TEST_F(ChartOnItsOwn, RightClickShowsTheWholeMonthAfterZoomAndPan) {
  const std::vector<double> days = Month(200, 1);
  BarChart(days);
  EXPECT_EQ(CheckBarMarks(days, "at first"), 0);
  Wheel(2);
  EXPECT_EQ(CheckBarMarks(days, "zoomed"), 0);
  RightDrag(-120);
  EXPECT_EQ(CheckBarMarks(days, "zoomed and panned"), 0);
  RightClick();
  EXPECT_EQ(DaysShown(chart_), std::make_pair(1.0, 31.0));
  EXPECT_EQ(CheckBarMarks(days, "after the right click"), 0);
  // A pan alone.
  RightDrag(-150);
  EXPECT_NE(DaysShown(chart_), std::make_pair(1.0, 31.0));
  EXPECT_EQ(CheckBarMarks(days, "panned"), 0);
  RightClick();
  EXPECT_EQ(DaysShown(chart_), std::make_pair(1.0, 31.0));
  EXPECT_EQ(CheckBarMarks(days, "panned, then the right click"), 0);

  LineChart({"HP LaserJet 1", "HP LaserJet 2"});
  RightDrag(-150);
  EXPECT_NE(DaysShown(chart_), std::make_pair(1.0, 31.0));
  RightClick();
  EXPECT_EQ(DaysShown(chart_), std::make_pair(1.0, 31.0));
}

// Counts of four and five digits at the first size: marks that do not fit side by
// side are turned, made smaller or left out, never drawn over each other.
TEST_F(ChartOnItsOwn, LargeCountsNeverOverlapTheirNeighbours) {
  for (double base : {7000.0, 40000.0}) {
    const std::vector<double> days = Month(base, base / 40);
    BarChart(days);
    CheckBarMarks(days, base < 10000 ? "four digits" : "five digits");
    Wheel(3);
    EXPECT_EQ(CheckBarMarks(days, "zoomed in: room for every mark in view"), 0);
  }
}

// A zoomed line chart shows each day number once, at its day; the value axis shows
// whole numbers at their own heights, and an empty chart 0 and 1 once each.
TEST_F(ChartOnItsOwn, AxesShowWholeNumbersOnce) {
  LineChart({"HP LaserJet 1"});
  for (int zoom = 0; zoom < 4; ++zoom) {
    SCOPED_TRACE(zoom);
    const QRectF plot = chart_->chart()->plotArea();
    std::map<QString, int> days;
    for (const Text& t : Texts(chart_))
      if (t.box.top() >= plot.bottom() - 1 && t.text != QStringLiteral("Days")) ++days[t.text];
    EXPECT_GT(days.size(), 2u);
    for (const auto& [text, count] : days) EXPECT_EQ(count, 1) << text.toStdString();
    Wheel(1);
  }

  for (const std::vector<double>& byDay : {std::vector<double>{}, std::vector<double>{1, 2, 1, 0, 2}}) {
    BarChart(byDay);
    SCOPED_TRACE(byDay.size());
    auto* bars = chart_->chart()->series().back();
    const QRectF plot = chart_->chart()->plotArea();
    std::map<QString, int> ticks;
    for (const Text& t : Texts(chart_)) {
      if (t.box.right() > plot.left() + 1 || t.box.center().y() < plot.top() - 6) continue;  // the left axis only
      ++ticks[t.text];
      bool whole = false;
      const int value = t.text.toInt(&whole);
      EXPECT_TRUE(whole) << t.text.toStdString();
      EXPECT_NEAR(t.box.center().y(), chart_->chart()->mapToPosition(QPointF(0, value), bars).y(), 4) << value;
    }
    for (const auto& [text, count] : ticks) EXPECT_EQ(count, 1) << text.toStdString();
    if (byDay.empty()) {
      EXPECT_EQ(ticks, (std::map<QString, int>{{"0", 1}, {"1", 1}}));
    }
  }
}

// Printers whose names begin alike: in a wide window every legend entry shows its
// whole name; in the first size a cut entry shows it whole in its tooltip.
TEST_F(ChartOnItsOwn, LineLegendWidensToTheNames) {
  const std::vector<std::string> names = {"HP LaserJet Pro M404dn Floor 2 North Wing", "HP LaserJet Pro M404dn Floor 3 South Wing",
                                          "HP LaserJet Pro M404dn Reception"};
  LineChart(names);
  TChartLegend* legend = chart_->Legend();
  for (int i = 0; i < legend->count(); ++i) EXPECT_EQ(legend->item(i)->toolTip().toStdString(), names[static_cast<size_t>(i)]);
  window_->resize(1400, 140);
  chart_->resize(1400, 140);
  Settle();
  const QFontMetrics metrics(legend->font());
  for (int i = 0; i < legend->count(); ++i)
    EXPECT_GE(legend->viewport()->width(), metrics.horizontalAdvance(legend->item(i)->text()) + legend->iconSize().width())
        << legend->item(i)->text().toStdString();
  // The plot keeps room for the 31 days.
  EXPECT_GE(chart_->chart()->plotArea().width(), 31 * 18);
}

// Pies drawn on the chart: no white line through a pie of one slice or one with a zero
// slice, and 500 thin slices that keep their colours instead of reading white.
TEST_F(ChartOnItsOwn, PieSlicesKeepTheirColours) {
  auto whiteShare = [this] {
    const QImage picture = chart_->grab().toImage();
    auto* pie = static_cast<QPieSeries*>(chart_->chart()->series().front());
    const QRectF plot = chart_->chart()->plotArea();
    const QPointF centre(plot.left() + pie->horizontalPosition() * plot.width(),
                         plot.top() + pie->verticalPosition() * plot.height());
    const double radius = pie->pieSize() * std::min(plot.width(), plot.height()) / 2;
    long white = 0, all = 0;
    for (int y = static_cast<int>(centre.y() - radius); y <= centre.y() + radius; ++y)
      for (int x = static_cast<int>(centre.x() - radius); x <= centre.x() + radius; ++x) {
        if (std::hypot(x - centre.x(), y - centre.y()) > radius * 0.9 || !picture.rect().contains(x, y)) continue;
        const QColor c = picture.pixelColor(x, y);
        ++all;
        if (c.red() > 235 && c.green() > 235 && c.blue() > 235) ++white;
      }
    return all ? static_cast<double>(white) / all : 1.0;
  };
  Pie({{"HP LaserJet 1", 40}});
  EXPECT_EQ(whiteShare(), 0.0) << "one slice";
  Pie({{"HP LaserJet 1", 40}, {"HP LaserJet 2", 0}});
  EXPECT_EQ(whiteShare(), 0.0) << "a zero slice";
  std::vector<std::pair<std::string, double>> users;
  for (int i = 0; i < 500; ++i) users.emplace_back("user" + std::to_string(i), 1 + (i * 7) % 5);
  Pie(users, QSize(808, 380));
  EXPECT_LT(whiteShare(), 0.05) << "five hundred slices";
}

// Not a test: pictures of the graph pages of the real window, as the display shows
// them, for a month of 60 printers and 500 users (and one printer of a 200-character
// name) served by the accounting server on 127.0.0.1: both pages at the first size and
// large, the jobs-by-day chart zoomed, panned and shown whole again, and a day chart of
// five-digit counts. scripts/screenshots runs it under Xvfb; the PNGs go to
// build/screenshots.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

#include "BigMonthTest.h"
#include "ChartData.h"
#include "TChart.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"

namespace {

void Serve(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Save(QWidget* window, const std::string& name) {
  Serve(400);
  const QPixmap picture = window->screen()->grabWindow(window->winId());
  EXPECT_TRUE(picture.save(QString::fromStdString(testenv::ScreenshotDir() + "/" + name)));
}

void Wheel(TChart* chart, int notches) {
  const QPointF at = chart->chart()->plotArea().center();
  for (int i = 0; i < notches; ++i) {
    QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &wheel);
  }
}

}  // namespace

TEST_F(BigMonthTest, GraphPagesOfABigMonth) {
  SYSTEMTIME day = Now();
  day.wMonth = static_cast<uint16_t>(day.wMonth == 1 ? 12 : day.wMonth - 1);
  if (day.wMonth == 12) --day.wYear;
  day.wDay = 10;
  LoadBigMonth(day, 15000, [&](const std::string& path) { AddLongNamedPrinter(path, day, 40); });
  if (HasFatalFailure()) return;
  for (auto [item, name] : {std::pair{1, "graphs-printers-usage.png"}, std::pair{2, "graphs-jobs-distribution.png"}}) {
    form_->JvXPBarMode->ClickItem(item);
    Save(form_, name);
  }
  // The jobs by day zoomed in, then panned with the right button, then a right click.
  form_->JvXPBarMode->ClickItem(1);
  TChart* days = form_->tchPrintJobByDay;
  Wheel(days, 2);
  Save(form_, "graphs-days-zoomed.png");
  const QPoint centre = days->chart()->plotArea().center().toPoint();
  QTest::mousePress(days->viewport(), Qt::RightButton, {}, centre);
  QTest::mouseMove(days->viewport(), centre - QPoint(150, 0));
  QTest::mouseRelease(days->viewport(), Qt::RightButton, {}, centre - QPoint(150, 0));
  Save(form_, "graphs-days-zoomed-panned.png");
  QTest::mouseClick(days->viewport(), Qt::RightButton, {}, centre);
  Save(form_, "graphs-days-whole-month-again.png");
  // Larger, as a maximised window shows it; in the screen's corner, as the parts of a
  // window off the screen are not in the picture.
  form_->move(0, 0);
  form_->resize(1270, 990);
  Serve(1500);  // the X server's answer
  for (auto [item, name] :
       {std::pair{1, "graphs-printers-usage-large.png"}, std::pair{2, "graphs-jobs-distribution-large.png"}}) {
    form_->JvXPBarMode->ClickItem(item);
    Save(form_, name);
  }
}

// A day chart of its own at the usage page's size, with four- and five-digit counts.
TEST(GraphScreenshots, DayChartOfLargeCounts) {
  for (double base : {7000.0, 40000.0}) {
    QWidget window;
    window.resize(727, 140);
    window.move(0, 0);
    auto* chart = new TChart(TChart::Style::Days, &window);
    chart->SetTitle(QStringLiteral("Print Jobs by Day"));
    chart->setGeometry(0, 0, 727, 140);
    ChartData& data = chart->Data();
    data.AddSeries(ChartData::Kind::FastLine);
    data.AddSeries(ChartData::Kind::Bar, "LineSeries1", 0x0000FF);
    for (int d = 1; d <= 31; ++d) data.AddXY(1, d, std::floor(base + base / 40 * ((d * 37) % 31)));
    chart->SetLegendVisible(false);
    window.show();
    chart->Sync();
    Save(&window, base < 10000 ? "graphs-days-four-digits.png" : "graphs-days-five-digits.png");
  }
}

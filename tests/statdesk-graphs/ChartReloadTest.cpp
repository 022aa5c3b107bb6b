// The graph pages after a reload, on the real window against the accounting server:
// what each chart's Qt Charts scene holds (its series and their points) must be the
// new month's counts as soon as the page shows, for every reload road.
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "MonthCounts.h"
#include "MonthFile.h"
#include "TChart.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TfrmMsgBox.h"

namespace {

// The day bars of a day chart as its Qt Charts series holds them (day d at d - 1).
std::vector<double> DrawnBars(TChart* chart) {
  for (QAbstractSeries* s : chart->chart()->series())
    if (auto* bars = qobject_cast<QBarSeries*>(s); bars && bars->isVisible() && !bars->barSets().isEmpty()) {
      std::vector<double> values;
      for (int i = 0; i < bars->barSets().front()->count(); ++i) values.push_back(bars->barSets().front()->at(i));
      return values;
    }
  return {};
}

// The line series of a per-name chart by name, as drawn.
std::map<std::string, QList<QPointF>> DrawnLines(TChart* chart) {
  std::map<std::string, QList<QPointF>> lines;
  for (QAbstractSeries* s : chart->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(s); line && !line->points().isEmpty())
      lines[line->name().toStdString()] = line->points();
  return lines;
}

// The slices of a pie, as drawn: value and label, in pie order.
std::vector<std::pair<double, std::string>> DrawnSlices(TChart* chart) {
  std::vector<std::pair<double, std::string>> slices;
  for (QAbstractSeries* s : chart->chart()->series())
    if (auto* pie = qobject_cast<QPieSeries*>(s))
      for (QPieSlice* slice : pie->slices()) slices.emplace_back(slice->value(), slice->label().toStdString());
  return slices;
}

// What the screen shows of the chart (the window's picture as it stands, read without
// a paint of its own) is what a paint of the chart from scratch gives.
void ExpectScreenShows(TChart* chart) {
  QWidget* window = chart->window();
  // The part of the chart inside every widget that holds it, in window coordinates.
  QRect inWindow(chart->mapTo(window, QPoint(0, 0)), chart->size());
  for (QWidget* w = chart->parentWidget(); w; w = w->parentWidget())
    inWindow &= QRect(w == window ? QPoint(0, 0) : w->mapTo(window, QPoint(0, 0)), w->size());
  ASSERT_FALSE(inWindow.isEmpty());
  const QRect visible(chart->mapFrom(window, inWindow.topLeft()), inWindow.size());
  const QPoint at = inWindow.topLeft();
  const QImage shown = window->screen()
                           ->grabWindow(window->winId(), at.x(), at.y(), visible.width(), visible.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QImage fresh = chart->grab(visible).toImage().convertToFormat(QImage::Format_RGB32);
  // Text and edges may be smoothed a shade apart; a picture of other contents differs
  // clearly in many pixels.
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb a = shown.pixel(x, y), b = fresh.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96) ++differing;
    }
  EXPECT_LE(differing, 25) << "the screen shows another picture of " << chart->Title().toStdString();
}

class ChartReloadTest : public MainWindowTest {
 protected:
  // Serves events a little, as the window does between the user's clicks.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Every chart of both pages shows the counts of the month loaded now: "today" is the
  // 20th of the loaded month, the pies show the calendar's day.
  void ExpectPagesShow(const std::string& path, int year, int month, int pieDay) {
    const MonthCounts counts = CountMonth(path, year, month);
    form_->JvXPBarModeItems1Click(nullptr);
    Settle();
    for (auto [chart, byDay] : {std::pair{form_->tchPrintJobByDay, &counts.JobsOnDay},
                                std::pair{form_->tchUsersByDay, &counts.UsersOnDay}}) {
      SCOPED_TRACE(chart->Title().toStdString());
      ExpectScreenShows(chart);
      const std::vector<double> bars = DrawnBars(chart);
      ASSERT_EQ(bars.size(), 31u);
      for (int d = 1; d <= 31; ++d) EXPECT_EQ(bars[static_cast<size_t>(d - 1)], d <= 20 ? counts.Get(*byDay, d) : 0) << d;
    }
    for (auto [chart, byName] : {std::pair{form_->tchPrintJobsByPrinter, &counts.JobsOfPrinter},
                                 std::pair{form_->tchPrintJobsByUser, &counts.JobsOfUser}}) {
      SCOPED_TRACE(chart->Title().toStdString());
      ExpectScreenShows(chart);
      const auto lines = DrawnLines(chart);
      ASSERT_EQ(lines.size(), byName->size());
      for (const auto& [name, days] : *byName) {
        SCOPED_TRACE(name);
        ASSERT_EQ(lines.count(name), 1u);
        const QList<QPointF>& points = lines.at(name);
        ASSERT_EQ(points.size(), 31);
        for (int d = 1; d <= 31; ++d) {
          EXPECT_EQ(points[d - 1].x(), d);
          EXPECT_EQ(points[d - 1].y(), d <= 20 ? counts.Get(days, d) : 0) << d;
        }
      }
    }

    form_->JvXPBarModeItems2Click(nullptr);
    Settle();
    for (auto [chart, byName] : {std::pair{form_->tchJobsByPrinter, &counts.JobsOfPrinter},
                                 std::pair{form_->tchJobsByUser, &counts.JobsOfUser}}) {
      SCOPED_TRACE(chart->Title().toStdString());
      ExpectScreenShows(chart);
      std::vector<std::pair<double, std::string>> expected;
      for (const auto& [name, days] : *byName) {
        const int jobs = counts.Get(days, pieDay);
        expected.emplace_back(jobs, name + " " + std::to_string(jobs));
      }
      // Largest first; equal values keep no order of their own, so compare sorted.
      std::vector<std::pair<double, std::string>> slices = DrawnSlices(chart);
      ASSERT_EQ(slices.size(), expected.size());
      for (size_t i = 1; i < slices.size(); ++i) EXPECT_GE(slices[i - 1].first, slices[i].first);
      std::sort(slices.begin(), slices.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(slices, expected);
    }
    form_->JvXPBarModeItems0Click(nullptr);
    Settle();
  }

  // The month grows by jobs of new users and printers.
  static void GrowMonth(const std::string& path, int year, int month, int jobs) {
    std::vector<TestJob> more = monthfile::MixedJobs(year, month, jobs, 7);
    for (size_t i = 0; i < more.size(); ++i) {
      more[i].User = "grown-" + more[i].User;
      more[i].Printer = "Grown Printer " + std::to_string(i % 9);
    }
    monthfile::AddJobs(path, "PrintedDocuments", more);
  }

  static bool WaitForRefresh() {
    QElapsedTimer waited;
    waited.start();
    while (TStatdeskMainForm::RefreshRunning() && waited.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    Settle();
    return !TStatdeskMainForm::RefreshRunning();
  }
};

}  // namespace

// A first load, then each way of loading again: the connect button after the month
// grew, a refresh that found it grown, another month on the calendar. After each, both
// pages show the new month's graphs and pies at once.
TEST_F(ChartReloadTest, EveryReloadIsOnScreenWhenItsPageShows) {
  const int year = 2025, month = 6;
  const std::string june = WriteMonth(year, month, 400, 10, 3);
  const std::string may = WriteMonth(year, month - 1, 1400, 10, 5);
  GrowMonth(may, year, month - 1, 300);
  StartServer();
  OpenForm();
  form_->Clock = [] { return Date(2025, 6, 20); };
  form_->SetCalendarDate(Date(year, month, 12));
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
  {
    SCOPED_TRACE("first load");
    ExpectPagesShow(june, year, month, 12);
  }

  GrowMonth(june, year, month, 1000);
  form_->teServerToConnect->clear();  // the button comes back with a server name typed
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
  {
    SCOPED_TRACE("connect button");
    ExpectPagesShow(june, year, month, 12);
  }

  GrowMonth(june, year, month, 500);
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(WaitForRefresh());
  ASSERT_FALSE(UsageGraphsFilled);
  {
    SCOPED_TRACE("refresh");
    ExpectPagesShow(june, year, month, 12);
  }

  form_->SetCalendarDate(Date(year, month - 1, 20));
  form_->deStaticticsDBDateEditClick(nullptr);
  Settle();
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
  form_->Clock = [] { return Date(2025, 5, 20); };
  {
    SCOPED_TRACE("calendar");
    ExpectPagesShow(may, year, month - 1, 20);
  }
}

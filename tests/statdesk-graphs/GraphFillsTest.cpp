// The fills on chart contents with counts of the test's own: which days are asked,
// what a failing count leaves, how series and slices are reused and ordered.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "ChartData.h"
#include "Exception.h"
#include "GraphFills.h"
#include "MonthCounts.h"

namespace {

// A month whose counts are made from the day and the name, with an optional failure.
struct FakeMonth {
  SYSTEMTIME today = Date(2026, 3, 10);
  SYSTEMTIME calendar = Date(2026, 3, 10);
  CDynamicStringsArray printers, users;
  std::vector<std::string> log;
  std::vector<std::pair<int, std::string>> asked;  // day, name
  int failDay = -1;
  std::string failName;  // with failDay: the name whose count raises
  bool failNames = false;

  int32_t Count(const SYSTEMTIME& d, const std::string& name) {
    asked.emplace_back(d.wDay, name);
    if (d.wDay == failDay && (failName.empty() || failName == name)) throw Exception("count failed");
    if (name == "idle") return 0;
    return d.wDay * 10 + static_cast<int32_t>(name.size());
  }

  GraphSource Source() {
    GraphSource s;
    s.Today = [this] { return today; };
    s.CalendarDate = [this] { return calendar; };
    s.RefreshNameLists = [this] {
      if (failNames) throw Exception("no names");
    };
    s.JobsCount = [this](const SYSTEMTIME& d) { return Count(d, ""); };
    s.UsersCount = [this](const SYSTEMTIME& d) { return Count(d, ""); };
    s.JobsByPrinterCount = [this](const SYSTEMTIME& d, const std::string& n) { return Count(d, n); };
    s.JobsByUserCount = [this](const SYSTEMTIME& d, const std::string& n) { return Count(d, n); };
    s.PrinterNames = &printers;
    s.UserNames = &users;
    s.Log = [this](const std::string& line) { log.push_back(line); };
    return s;
  }
};

ChartData DayChart() {
  ChartData c;
  c.AddSeries(ChartData::Kind::FastLine);
  c.AddSeries(ChartData::Kind::Bar);
  return c;
}

std::set<int> AskedDays(const FakeMonth& m) {
  std::set<int> days;
  for (const auto& a : m.asked) days.insert(a.first);
  return days;
}

}  // namespace

// Which days are counted and which are drawn as 0 unasked, by calendar and today.
TEST(GraphFills, DaysNotYetComeAreZeroWithoutAQuery) {
  struct Case {
    const char* what;
    SYSTEMTIME calendar;
    int lastAsked;
  } cases[] = {
      {"current month on the 10th", Date(2026, 3, 4), 10},
      {"same month of an earlier year", Date(2024, 3, 20), 10},
      {"another month: all 31 days, past its end too", Date(2026, 2, 1), 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool users : {false, true}) {
      FakeMonth m;
      m.calendar = c.calendar;
      ChartData chart = DayChart();
      if (users) GraphFills::FillUsersByDay(chart, m.Source());
      else GraphFills::FillPrintJobByDay(chart, m.Source());
      ASSERT_EQ(chart.Count(1), 31);
      EXPECT_EQ(chart.Count(0), 0);
      std::set<int> expected;
      for (int d = 1; d <= c.lastAsked; ++d) expected.insert(d);
      EXPECT_EQ(AskedDays(m), expected);
      for (int d = 1; d <= 31; ++d) {
        const auto& p = chart.At(1).Points[static_cast<size_t>(d - 1)];
        EXPECT_EQ(p.X, d);
        EXPECT_EQ(p.Y, d <= c.lastAsked ? d * 10 : 0);
        EXPECT_EQ(p.Label, "");
        EXPECT_EQ(p.Colour, ChartData::clTeeColor);
      }
      EXPECT_TRUE(m.log.empty());
    }
  }
}

// A count that raises on day 5 ends a day graph after day 4, silently; a refill
// empties the series first.
TEST(GraphFills, FailingDayCountEndsTheDayLoopUnlogged) {
  FakeMonth m;
  m.calendar = Date(2026, 1, 1);
  ChartData chart = DayChart();
  GraphFills::FillPrintJobByDay(chart, m.Source());
  ASSERT_EQ(chart.Count(1), 31);
  m.failDay = 5;
  GraphFills::FillPrintJobByDay(chart, m.Source());
  EXPECT_EQ(chart.Count(1), 4);
  EXPECT_TRUE(m.log.empty());
  GraphFills::FillUsersByDay(chart, m.Source());
  EXPECT_EQ(chart.Count(1), 4);
  EXPECT_TRUE(m.log.empty());
}

// A failure of the name-list refresh is logged with day 0 and the graph keeps its points.
TEST(GraphFills, NameListFailureIsLoggedWithDayZero) {
  FakeMonth m;
  ChartData chart = DayChart();
  GraphFills::FillPrintJobByDay(chart, m.Source());
  m.failNames = true;
  GraphFills::FillPrintJobByDay(chart, m.Source());
  EXPECT_EQ(chart.Count(1), 31);
  EXPECT_EQ(m.log, std::vector<std::string>{"TStatdeskMainForm::FillPrintJobByDayGraph failed. Message = no names, day = 0"});
  // The printer pie takes the failure outside its handler: it reaches the caller.
  ChartData pie;
  pie.AddSeries(ChartData::Kind::Pie);
  EXPECT_THROW(GraphFills::FillJobsByPrinter(pie, m.Source()), Exception);
}

// Per-name graphs: one series per name by position; a count that raises for the third
// printer on day 5 leaves it and the later ones without day 5; fewer names later keep
// the surplus series empty under their old titles; more names add series.
TEST(GraphFills, PerNameSeriesFollowTheListByPosition) {
  FakeMonth m;
  m.calendar = Date(2026, 1, 1);
  for (const char* n : {"alpha", "bravo", "charlie", "delta"}) m.printers.AddItem(n);
  ChartData chart;
  chart.AddSeries(ChartData::Kind::Line, "Series8", 0x00FF00);
  chart.SetTitle(0, "Printers...");
  m.failDay = 5;
  m.failName = "charlie";
  GraphFills::FillPrintJobsByPrinter(chart, m.Source());
  ASSERT_EQ(chart.SeriesCount(), 4);
  const int expectedPoints[] = {31, 31, 30, 30};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(chart.At(i).Title, m.printers.GetItem(i));
    EXPECT_TRUE(chart.At(i).ShowInLegend);
    EXPECT_EQ(chart.Count(i), expectedPoints[i]) << i;
  }
  // Distinct colours for the added series.
  std::set<uint32_t> colours;
  for (int i = 0; i < 4; ++i) colours.insert(chart.At(i).Colour);
  EXPECT_EQ(colours.size(), 4u);
  EXPECT_TRUE(m.log.empty());

  // Two names now: the last two series stay, empty, with their titles.
  m.failDay = -1;
  m.printers.ClearItems();
  m.printers.AddItem("echo");
  m.printers.AddItem("foxtrot");
  GraphFills::FillPrintJobsByPrinter(chart, m.Source());
  ASSERT_EQ(chart.SeriesCount(), 4);
  EXPECT_EQ(chart.At(0).Title, "echo");
  EXPECT_EQ(chart.Count(0), 31);
  EXPECT_EQ(chart.At(0).Points[20].Y, 21 * 10 + 4);
  EXPECT_EQ(chart.At(2).Title, "charlie");
  EXPECT_EQ(chart.Count(2), 0);
  EXPECT_EQ(chart.Count(3), 0);

  // No names: every series kept, all empty.
  m.printers.ClearItems();
  GraphFills::FillPrintJobsByPrinter(chart, m.Source());
  EXPECT_EQ(chart.SeriesCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chart.Count(i), 0);
}

// Pies: slices of the calendar's own day, largest first, zero counts kept; a failing
// count leaves the slices of the names before it and one log line, and the user pie
// is drawn all the same.
TEST(GraphFills, PieSlicesOfTheDayLargestFirst) {
  FakeMonth m;
  m.calendar = Date(2026, 3, 7);
  for (const char* n : {"b", "idle", "dddd", "ccc", "a"}) m.printers.AddItem(n);
  for (const char* n : {"x", "yy"}) m.users.AddItem(n);
  ChartData printerPie, userPie;
  printerPie.AddSeries(ChartData::Kind::Pie);
  userPie.AddSeries(ChartData::Kind::Pie);
  GraphFills::FillJobsByPrinter(printerPie, m.Source());
  // A printer without jobs that day keeps its slice, of value 0, last.
  ASSERT_EQ(printerPie.Count(0), 5);
  const char* order[] = {"dddd", "ccc", "b", "a", "idle"};
  EXPECT_EQ(printerPie.At(0).Points[4].Y, 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(printerPie.At(0).Points[static_cast<size_t>(i)].Label, order[i]);
  EXPECT_EQ(printerPie.At(0).Points[0].Y, 74);
  for (const auto& a : m.asked) EXPECT_EQ(a.first, 7);

  m.failDay = 7;
  m.failName = "ccc";
  GraphFills::FillJobsByPrinter(printerPie, m.Source());
  GraphFills::FillJobsByUser(userPie, m.Source());
  ASSERT_EQ(printerPie.Count(0), 3);
  EXPECT_EQ(printerPie.At(0).Points[0].Label, "dddd");
  EXPECT_EQ(printerPie.At(0).Points[1].Label, "b");
  EXPECT_EQ(printerPie.At(0).Points[2].Label, "idle");
  EXPECT_EQ(m.log, std::vector<std::string>{"TStatdeskMainForm::FillJobsByPrinterGraph failed. Message = count failed"});
  EXPECT_EQ(userPie.Count(0), 2);

  // An empty list leaves the pie empty.
  m.users.ClearItems();
  GraphFills::FillJobsByUser(userPie, m.Source());
  EXPECT_EQ(userPie.Count(0), 0);
}

// A series added at run time takes the palette colour that no series of its chart has
// yet (the design's lime first series included); when all 14 are taken they come
// again in palette order.
TEST(GraphFills, AddedSeriesTakeTheNextUnusedPaletteColour) {
  FakeMonth m;
  for (int i = 0; i < 2 * ChartData::PaletteSize + 2; ++i) m.printers.AddItem("p" + std::to_string(i));
  ChartData chart;
  constexpr uint32_t lime = 0x00FF00;
  chart.AddSeries(ChartData::Kind::Line, "Series8", lime);
  GraphFills::FillPrintJobsByPrinter(chart, m.Source());
  ASSERT_EQ(chart.SeriesCount(), 2 * ChartData::PaletteSize + 2);
  std::set<uint32_t> first;
  for (int i = 0; i < ChartData::PaletteSize; ++i) first.insert(chart.At(i).Colour);
  EXPECT_EQ(first.size(), static_cast<size_t>(ChartData::PaletteSize));
  for (int i = ChartData::PaletteSize; i < 2 * ChartData::PaletteSize; ++i)
    EXPECT_EQ(chart.At(i).Colour, ChartData::PaletteColour(i - ChartData::PaletteSize)) << i;
  EXPECT_EQ(chart.At(2 * ChartData::PaletteSize).Colour, ChartData::PaletteColour(0));
}

#include "GraphFills.h"

#include "Exception.h"

namespace {

constexpr int kDaySeries = 1;  // series 0 of a day chart is the empty fast line

// A count is an unsigned 32-bit number, drawn as a floating value.
double Value(int32_t count) { return static_cast<double>(static_cast<uint32_t>(count)); }

SYSTEMTIME OnDay(SYSTEMTIME date, int day) {
  date.wDay = static_cast<uint16_t>(day);
  return date;
}

}  // namespace

bool GraphFills::DayNotYetCome(int day, const SYSTEMTIME& calendar, const SYSTEMTIME& today) {
  return day > today.wDay && calendar.wMonth == today.wMonth;
}

void GraphFills::FillPrintJobByDay(ChartData& chart, const GraphSource& source) {
  const SYSTEMTIME today = source.Today();
  int loggedDay = 0;
  try {
    source.RefreshNameLists();
    chart.Clear(kDaySeries);
    // One point per day; a day not yet come counts 0.
    const SYSTEMTIME date = source.CalendarDate();
    for (int d = 1; d <= 31; ++d) {
      loggedDay = d;
      if (DayNotYetCome(d, date, today)) {
        chart.AddXY(kDaySeries, d, 0);
        continue;
      }
      int32_t count = 0;
      try {
        count = source.JobsCount(OnDay(date, d));
      } catch (const Exception&) {
        return;  // the days before stay drawn; not logged
      }
      chart.AddXY(kDaySeries, d, Value(count));
    }
  } catch (const Exception& e) {
    source.Log("TStatdeskMainForm::FillPrintJobByDayGraph failed. Message = " + e.Message() +
               ", day = " + std::to_string(loggedDay));
  }
}

void GraphFills::FillUsersByDay(ChartData& chart, const GraphSource& source) {
  const SYSTEMTIME today = source.Today();
  // Outside the handler: a failure here goes to the caller.
  chart.Clear(kDaySeries);
  try {
    const SYSTEMTIME date = source.CalendarDate();
    for (int d = 1; d <= 31; ++d) {
      if (DayNotYetCome(d, date, today)) {
        chart.AddXY(kDaySeries, d, 0);
        continue;
      }
      int32_t count = 0;
      try {
        count = source.UsersCount(OnDay(date, d));
      } catch (const Exception&) {
        return;
      }
      chart.AddXY(kDaySeries, d, Value(count));
    }
  } catch (const Exception& e) {
    source.Log("TStatdeskMainForm::FillUsersByDayGraph failed. Message = " + e.Message());
  }
}

void GraphFills::FillPrintJobsByPrinter(ChartData& chart, const GraphSource& source) {
  FillPerName(chart, source, *source.PrinterNames, source.JobsByPrinterCount, "FillPrintJobsByPrinterGraph");
}

void GraphFills::FillPrintJobsByUser(ChartData& chart, const GraphSource& source) {
  FillPerName(chart, source, *source.UserNames, source.JobsByUserCount, "FillPrintJobsByUserGraph");
}

void GraphFills::FillPerName(ChartData& chart, const GraphSource& source, const CDynamicStringsArray& names,
                             const std::function<int32_t(const SYSTEMTIME&, const std::string&)>& count,
                             const char* method) {
  try {
    const SYSTEMTIME today = source.Today();
    const int s = chart.SeriesCount();
    for (int i = 0; i < s; ++i) chart.Clear(i);
    const SYSTEMTIME date = source.CalendarDate();
    // One line series per name.
    const int n = names.Count;
    for (int j = s; j < n; ++j) {
      const int added = chart.AddSeries(ChartData::Kind::Line);
      chart.SetShowInLegend(added, true);
    }
    // One point per day and name; a day not yet come counts 0.
    for (int d = 1; d <= 31; ++d) {
      for (int i = 0; i < n; ++i) {
        const std::string name = names.GetItem(i);
        if (DayNotYetCome(d, date, today)) {
          chart.AddXY(i, d, 0);
        } else {
          int32_t c = 0;
          try {
            c = count(OnDay(date, d), name);
          } catch (const Exception&) {
            break;  // the later names get no point for this day
          }
          chart.AddXY(i, d, Value(c));
        }
        chart.SetShowInLegend(i, true);
        chart.SetTitle(i, name);
      }
    }
  } catch (const Exception& e) {
    source.Log(std::string("TStatdeskMainForm::") + method + " failed. Message = " + e.Message());
  }
}

void GraphFills::FillJobsByPrinter(ChartData& chart, const GraphSource& source) {
  // Outside the handler: a failure of the name lists goes to the caller.
  source.RefreshNameLists();
  try {
    FillPie(chart, source, *source.PrinterNames, source.JobsByPrinterCount);
  } catch (const Exception& e) {
    source.Log("TStatdeskMainForm::FillJobsByPrinterGraph failed. Message = " + e.Message());
  }
}

void GraphFills::FillJobsByUser(ChartData& chart, const GraphSource& source) {
  try {
    FillPie(chart, source, *source.UserNames, source.JobsByUserCount);
  } catch (const Exception& e) {
    source.Log("TStatdeskMainForm::FillJobsByUserGraph failed. Message = " + e.Message());
  }
}

void GraphFills::FillPie(ChartData& chart, const GraphSource& source, const CDynamicStringsArray& names,
                         const std::function<int32_t(const SYSTEMTIME&, const std::string&)>& count) {
  constexpr int pie = 0;
  // Every slice goes, the first one each time; a deletion that fails is passed over.
  const int p = chart.Count(pie);
  for (int k = 0; k < p; ++k) {
    try {
      chart.Delete(pie, 0);
    } catch (...) {
    }
  }
  // The calendar's day itself.
  const SYSTEMTIME date = source.CalendarDate();
  for (int i = 0; i < names.Count; ++i) {
    const std::string name = names.GetItem(i);
    const int32_t c = count(date, name);  // a failure ends the pie through the handler
    chart.AddPie(pie, Value(c), name);
  }
}

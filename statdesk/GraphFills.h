// The fills of the usage graphs and the distribution pies, on chart contents and
// count functions, so that they run without widgets. The source answers the counts of
// the loaded month (each may raise Exception), the calendar's date, today's date and
// the refresh of the month's name lists; the log takes one debug-log line.
//
// Day graphs: day d (1 to 31) is counted unless it has not yet come (d after today's
// day while the calendar shows today's month number, years not compared), which gets
// 0 without a count; a count that raises ends the day loop silently. Per-name graphs:
// one line series per name, matched by position, added when the list is longer and
// never removed; a count that raises skips the remaining names of that day. Pies: one
// slice per name for the calendar's day, largest first; a count that raises ends the
// pie. What else raises Exception inside a fill is logged with the fill's line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CDynamicStringsArray.h"
#include "ChartData.h"
#include "SystemTime.h"

struct GraphSource {
  std::function<SYSTEMTIME()> Today;
  std::function<SYSTEMTIME()> CalendarDate;
  std::function<void()> RefreshNameLists;  // the month's names into the two lists
  std::function<int32_t(const SYSTEMTIME&)> JobsCount;
  std::function<int32_t(const SYSTEMTIME&)> UsersCount;
  std::function<int32_t(const SYSTEMTIME&, const std::string&)> JobsByPrinterCount;
  std::function<int32_t(const SYSTEMTIME&, const std::string&)> JobsByUserCount;
  const CDynamicStringsArray* PrinterNames = nullptr;
  const CDynamicStringsArray* UserNames = nullptr;
  std::function<void(const std::string&)> Log;
};

class GraphFills {
 public:
  // The day charts fill series 1 (series 0 stays empty).
  static void FillPrintJobByDay(ChartData& chart, const GraphSource& source);
  static void FillUsersByDay(ChartData& chart, const GraphSource& source);
  static void FillPrintJobsByPrinter(ChartData& chart, const GraphSource& source);
  static void FillPrintJobsByUser(ChartData& chart, const GraphSource& source);
  // The pies fill series 0.
  static void FillJobsByPrinter(ChartData& chart, const GraphSource& source);
  static void FillJobsByUser(ChartData& chart, const GraphSource& source);

  // Whether day d of the calendar's month has not yet come on today.
  static bool DayNotYetCome(int day, const SYSTEMTIME& calendar, const SYSTEMTIME& today);

 private:
  static void FillPerName(ChartData& chart, const GraphSource& source, const CDynamicStringsArray& names,
                          const std::function<int32_t(const SYSTEMTIME&, const std::string&)>& count,
                          const char* method);
  static void FillPie(ChartData& chart, const GraphSource& source, const CDynamicStringsArray& names,
                      const std::function<int32_t(const SYSTEMTIME&, const std::string&)>& count);
};

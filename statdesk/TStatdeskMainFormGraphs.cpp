// The console's main window: the view-mode bar and the graph pages, filled when their
// page is first opened after a load.
#include "TStatdeskMainForm.h"

#include "CDataBaseUtils.h"
#include "Exception.h"
#include "TChart.h"
#include "TJvXPBar.h"
#include "TStatdeskMainFormCommon.h"

using namespace mainform;

// Clears both fill flags, so the next opening of each graph page fills its charts again instead of
// keeping the old month's data.
void TStatdeskMainForm::MarkGraphsStale() {
  UsageGraphsFilled = false;
  DistributionGraphsFilled = false;
}

// Bundles the form's date, name lists and printed-job counters as callbacks, so the graph fills
// never touch the form or the database directly; each fill gets a fresh bundle.
GraphSource TStatdeskMainForm::GraphData() {
  GraphSource source;
  source.Today = [this] { return Today(); };
  source.CalendarDate = [this] { return CalendarDate(); };
  // Refreshes UserNamesList and PrinterNamesList under the current filter through the same totals
  // pass the panel uses; the counts and cost it computes are thrown away.
  source.RefreshNameLists = [this] {
    int32_t users = 0, printers = 0, documents = 0, pages = 0, colorDocuments = 0, colorPages = 0;
    float cost = 0;
    SYSTEMTIME month = CalendarDate();
    month.wDay = 0;
    sdGetDBTotals(kPrinted, month, users, printers, documents, pages, colorDocuments, colorPages, cost,
                  UserNamesList, PrinterNamesList, StatisticsFilter());
  };
  source.JobsCount = [](const SYSTEMTIME& d) { return DBUtils->sdGetJobsCount(kPrinted, &d); };
  source.UsersCount = [](const SYSTEMTIME& d) { return DBUtils->sdGetUsersCount(kPrinted, &d); };
  source.JobsByPrinterCount = [](const SYSTEMTIME& d, const std::string& name) {
    return DBUtils->sdGetJobsByPrinterCount(kPrinted, &d, name);
  };
  source.JobsByUserCount = [](const SYSTEMTIME& d, const std::string& name) {
    return DBUtils->sdGetJobsByUserCount(kPrinted, &d, name);
  };
  // Pointers into the form's own lists, which RefreshNameLists fills in place, so a fill that
  // calls it first sees the new names through these.
  source.PrinterNames = &PrinterNamesList;
  source.UserNames = &UserNamesList;
  source.Log = Log;
  return source;
}

// Each fill is drawn into its chart at once, so that the repaint after it shows it.
void TStatdeskMainForm::FillPrintJobByDayGraph() {
  GraphFills::FillPrintJobByDay(tchPrintJobByDay->Data(), GraphData());
  tchPrintJobByDay->Sync();
}
void TStatdeskMainForm::FillUsersByDayGraph() {
  GraphFills::FillUsersByDay(tchUsersByDay->Data(), GraphData());
  tchUsersByDay->Sync();
}
void TStatdeskMainForm::FillPrintJobsByPrinterGraph() {
  GraphFills::FillPrintJobsByPrinter(tchPrintJobsByPrinter->Data(), GraphData());
  tchPrintJobsByPrinter->Sync();
}
void TStatdeskMainForm::FillPrintJobsByUserGraph() {
  GraphFills::FillPrintJobsByUser(tchPrintJobsByUser->Data(), GraphData());
  tchPrintJobsByUser->Sync();
}
void TStatdeskMainForm::FillJobsByPrinterGraph() {
  GraphFills::FillJobsByPrinter(tchJobsByPrinter->Data(), GraphData());
  tchJobsByPrinter->Sync();
}
void TStatdeskMainForm::FillJobsByUserGraph() {
  GraphFills::FillJobsByUser(tchJobsByUser->Data(), GraphData());
  tchJobsByUser->Sync();
}

// The mode bar opens while the mouse is over it and folds again when the mouse leaves.
void TStatdeskMainForm::JvXPBarModeMouseEnter(QObject*) { JvXPBarMode->SetCollapsed(false); }
void TStatdeskMainForm::JvXPBarModeMouseLeave(QObject*) { JvXPBarMode->SetCollapsed(true); }

// The tables page needs no fill: it only switches page and folds the bar.
void TStatdeskMainForm::JvXPBarModeItems0Click(QObject*) {
  Pages->setCurrentWidget(TabStatisticsTables);
  JvXPBarMode->SetCollapsed(true);
}

void TStatdeskMainForm::JvXPBarModeItems1Click(QObject*) {
  // The usage page shows at once.
  Pages->setCurrentWidget(TabUsage);
  JvXPBarMode->SetCollapsed(true);
  repaint();
  // A running refresh may replace the copy under the counts: the fills follow its end.
  if (DeferWhileRefreshing(UiLoadKind::UsageFill, [this] {
        if (Pages->currentWidget() == TabUsage) JvXPBarModeItems1Click(JvXPBarMode);
      }))
    return;
  // Set only after all four fills succeed, so a failure part way makes the next opening redo all
  // four.
  if (UsageGraphsFilled) return;
  const UiLoadScope load(*this);
  // No refresh while the graphs fill.
  RefreshStatsTimer->stop();
  // Shown after the stale check, so a page that is already filled opens without a progress box.
  ShowProgressBox("Processing data", "Processing data, please wait...");
  // The four usage graphs.
  try {
    FillPrintJobByDayGraph();
    // A repaint after each chart lets it appear while the next one is still being computed.
    repaint();
    FillUsersByDayGraph();
    repaint();
    FillPrintJobsByPrinterGraph();
    repaint();
    FillPrintJobsByUserGraph();
    repaint();
    UsageGraphsFilled = true;
  } catch (const Exception& e) {
    Log("TStatdeskMainForm::JvXPBarModeItems1Click failed. Message = " + e.Message());
  }
  // Restarted only if stopped, and reached after a failed fill as well, so the refresh ticks
  // resume either way.
  if (!RefreshStatsTimer->isActive()) RefreshStatsTimer->start();
  CloseMessageBox();
}

void TStatdeskMainForm::JvXPBarModeItems2Click(QObject*) {
  // The distribution page shows at once.
  Pages->setCurrentWidget(TabJobsDistribution);
  JvXPBarMode->SetCollapsed(true);
  repaint();
  if (DeferWhileRefreshing(UiLoadKind::DistributionFill, [this] {
        if (Pages->currentWidget() == TabJobsDistribution) JvXPBarModeItems2Click(JvXPBarMode);
      }))
    return;
  // The two pie graphs, once.
  if (!DistributionGraphsFilled) {
    const UiLoadScope load(*this);
    ShowProgressBox("Processing data", "Processing data, please wait...");
    try {
      RefreshStatsTimer->stop();
      FillJobsByPrinterGraph();
      repaint();
      FillJobsByUserGraph();
      repaint();
      DistributionGraphsFilled = true;
    } catch (const Exception& e) {
      Log("TStatdeskMainForm::JvXPBarModeItems2Click failed. Message = " + e.Message());
    }
  }
  // Reached whether or not the pies were filled, so the tick timer is always running again when
  // this page is left to the user.
  if (!RefreshStatsTimer->isActive()) RefreshStatsTimer->start();
  CloseMessageBox();
}

// The console's main window.
//
// Holds every component of the window (server and port fields, the connect and network
// buttons, the month calendar of which only the title strip shows, the page control with
// its hidden tab strip, the view-mode bar, the timers, the TCP client, the grid menus and
// the export dialog) and wires them to handlers named after the component and the event.
// It builds DBUtils and RemoteAccess, loads the remote-client settings when shown and
// stores them when closed, runs the connect and calendar roads with the server, fills
// the statistics page (both job grids, the totals panels and the filter combos) and the
// graph pages, and exports the grids. Everything runs on the UI thread but the change
// test and the download, which the refresh worker runs too. A close asked for while a
// road, graph fill, filter change or export runs on the UI thread is kept and carried
// out when it has ended. The body is spread over TStatdeskMainForm*.cpp by concern, in
// the order of this header's sections.
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <atomic>
#include <utility>
#include <vector>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CDynamicStringsArray.h"
#include "GraphFills.h"
#include "MESSAGE_BLOCK.h"
#include "StatisticsFilter.h"
#include "SystemTime.h"
#include "StatdeskGlobals.h"
#include "TIdTCPClient.h"

class CDataBaseUtils;
class JobTotalsAhead;
class CRemoteAccess;
class TADOQuery;
class TCGauge;
class TChart;
class TDBGrid;
class TJvBalloonHint;
class TJvXPBar;
class AnchorKeeper;

class TStatdeskMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TStatdeskMainForm(QWidget* owner);
  ~TStatdeskMainForm() override;

  // --- components, in creation order ---
  QToolButton* btnBrowseNetwork = nullptr;
  QToolButton* sbConnect = nullptr;
  QCalendarWidget* deStaticticsDBDateEdit = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* TabStatisticsTables = nullptr;
  QWidget* TabUsage = nullptr;
  QWidget* TabJobsDistribution = nullptr;
  QLineEdit* teServerToConnect = nullptr;
  QLabel* lblServicePort = nullptr;
  QLineEdit* teRemoteAccessPort = nullptr;
  TJvXPBar* JvXPBarMode = nullptr;
  TJvBalloonHint* JvBalloonHint1 = nullptr;
  QTimer* RefreshStatsTimer = nullptr;
  QTimer* CommonTimer = nullptr;
  TIdTCPClient TCPClient;
  QMenu* puMenuPrintedDocuments = nullptr;
  QMenu* puMenuBlockedDocuments = nullptr;
  QFileDialog* ExportDialog = nullptr;
  TADOQuery* PrintedDataSource = nullptr;  // the data set each grid shows
  TADOQuery* BlockedDataSource = nullptr;

  // Items of the two grid menus (Tag 0 printed, 1 blocked, kept in the action's data).
  QAction* Columns1 = nullptr;
  QAction* ExportDataTo1 = nullptr;
  QAction* XMLFile1 = nullptr;
  QAction* CSV1 = nullptr;
  QAction* HTMLFile1 = nullptr;
  QAction* MicrosoftExcelPrinted = nullptr;
  QAction* MenuItem1 = nullptr;
  QAction* MenuItem3 = nullptr;
  QAction* MenuItem4 = nullptr;
  QAction* MenuItem6 = nullptr;
  QAction* MenuItem5 = nullptr;
  QAction* MicrosoftExcelBlocked = nullptr;

  // --- the statistics page ---
  QLabel* lblPrintedDocuments = nullptr;
  QLabel* tpAllDocuments2 = nullptr;
  QToolButton* sbColunmns = nullptr;
  QLabel* lblFilterByUser = nullptr;
  QComboBox* cbbFilterByUser = nullptr;
  QLabel* lblFilterByPrinter = nullptr;
  QComboBox* cbbFilterByPrinter = nullptr;
  TDBGrid* dbgPrintedDocuments = nullptr;
  QLabel* lblBlockedDocuments = nullptr;
  QLabel* tpAllBlockedDocuments = nullptr;
  TDBGrid* dbgBlockedDocuments = nullptr;
  QListWidget* clbColunms = nullptr;
  QLabel* lblUsers = nullptr;
  QLabel* tpAllUsers = nullptr;
  QLabel* lblPrinters = nullptr;
  QLabel* tpAllPrinters = nullptr;
  QLabel* lblDocuments = nullptr;
  QLabel* tpAllDocuments = nullptr;
  QLabel* lblPages = nullptr;
  QLabel* tpAllPages = nullptr;
  QLabel* lblColorDocuments = nullptr;
  QLabel* tpColorDocuments = nullptr;
  QLabel* lblColorPages = nullptr;
  QLabel* tpAllColorPages = nullptr;
  QLabel* lblColorPrinting = nullptr;
  TCGauge* cgColorPrinting = nullptr;
  QLabel* lblCostsSpent = nullptr;
  QLabel* tpCostsSpent = nullptr;
  QLabel* lblCostsSaved = nullptr;
  QLabel* tpCostsSaved = nullptr;

  // --- the graph pages ---
  TChart* tchPrintJobByDay = nullptr;       // series 0 FastLineSeries1, 1 LineSeries1 (bars)
  TChart* tchUsersByDay = nullptr;          // series 0 FastLineSeries2, 1 BarSeries1 (bars)
  TChart* tchPrintJobsByPrinter = nullptr;  // series i: printer i (Series8 first)
  TChart* tchPrintJobsByUser = nullptr;     // series i: user i (LineSeries4 first)
  TChart* tchJobsByPrinter = nullptr;       // pie LineSeries2
  TChart* tchJobsByUser = nullptr;          // pie PieSeries1

  // --- fields ---
  int32_t DownloadCounter = 0;
  std::string PreviousDBFile;

  // The filter text of the save dialog as the form stores it.
  static constexpr const char* ExportDialogFilter =
      "XML Files|*.xml|Comma separated values files|*.csv|Hypertext documents files|*.html";

  // --- the window's own life (TStatdeskMainForm.cpp) ---
  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void teServerToConnectChange(QObject* Sender);
  void teRemoteAccessPortChange(QObject* Sender);
  void btnBrowseNetworkClick(QObject* Sender);
  void CommonTimerTimer(QObject* Sender);
  void TabStatisticsTablesExit(QObject* Sender);
  void TabUsageShow(QObject* Sender);
  void TabJobsDistributionShow(QObject* Sender);
  // Today's local date; Clock, when set, answers instead (for tests).
  SYSTEMTIME Today() const;
  std::function<SYSTEMTIME()> Clock;
  // The calendar's selected date.
  SYSTEMTIME CalendarDate() const;
  // Sets the calendar's date without running its click handler.
  void SetCalendarDate(const SYSTEMTIME& date);

  // --- the exchange with the server (Exchange) ---
  void sbConnectClick(QObject* Sender);
  void deStaticticsDBDateEditClick(QObject* Sender);
  // True when the month of the calendar date must be downloaded.
  bool IsServerDataChanged();
  // Fetches the month of the calendar date under a new local name and uses it.
  void DownloadDatabase();

  // --- columns (Columns) ---
  void TabStatisticsTablesShow(QObject* Sender);
  void sbColunmnsClick(QObject* Sender);
  void clbColunmsExit(QObject* Sender);
  void clbColunmsClickCheck(QObject* Sender);
  void OnMenuChangeColumnsClick(QObject* Sender);
  // Copies the column flags into the chooser and sets the columns of both grids.
  void ApplyColumnVisibility();
  // Gives every column of both grids the width 9 per title character plus 20.
  void ApplyColumnWidths();

  // --- the statistics page (Statistics) ---
  void OnStatisticsFilterChange(QObject* Sender);
  // Loads both grids from the copy in use with the filter, then the totals.
  void FillStatisticsPage();
  // The filter for the two combo texts (names travel as bound values).
  StatisticsFilter BuildStatisticsFilter(const std::string& userText, const std::string& printerText) const;
  // Totals of one table over the jobs that the condition selects.
  void sdGetDBTotals(const std::string& table, SYSTEMTIME date, int32_t& users, int32_t& printers,
                     int32_t& documents, int32_t& pages, int32_t& colorDocuments, int32_t& colorPages,
                     float& cost, CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
                     const StatisticsFilter& condition);
  // Writes the totals of both tables into the panels, then deletes the replaced copy.
  void FillTotalsPanel();
  // Refills the filter combos with the month's names and selects the previous choice.
  void FillStatisticsComboBoxes();
  // Index of the first item equal to text ignoring case, or -1.
  int32_t FindComboItem(QComboBox* combo, const std::string& text) const;
  // Whether a month is loaded (a job query is open).
  bool MonthLoaded() const;
  // The value panels and the gauge back to their design values, the graph flags
  // cleared: after a failure that left no month loaded (the filter combos stay).
  void ResetStatisticsPanels();

  // --- the view-mode bar and the graph pages (Graphs) ---
  void JvXPBarModeMouseEnter(QObject* Sender);
  void JvXPBarModeMouseLeave(QObject* Sender);
  void JvXPBarModeItems0Click(QObject* Sender);
  void JvXPBarModeItems1Click(QObject* Sender);
  void JvXPBarModeItems2Click(QObject* Sender);
  void FillPrintJobByDayGraph();
  void FillUsersByDayGraph();
  void FillPrintJobsByPrinterGraph();
  void FillPrintJobsByUserGraph();
  void FillJobsByPrinterGraph();
  void FillJobsByUserGraph();
  // The counts, dates, name lists and log that the fills draw from.
  GraphSource GraphData();
  // Both graph flags cleared: the pages are filled again when next opened.
  void MarkGraphsStale();

  // --- the refresh (Refresh) ---
  void RefreshStatsTimerTimer(QObject* Sender);
  // A step of the refresh worker: run on the UI thread and waited for; refused with
  // Exception once the window is being destroyed.
  void RunUiStep(const std::function<void()>& step);
  // The grids take the focus after a refresh, only while the statistics page shows.
  void FocusGridsAfterRefresh();
  // Whether a refresh worker has not yet ended.
  static bool RefreshRunning();

  // --- exports (Exports) ---
  void XMLFile1Click(QObject* Sender);
  void OnExportAsCSV(QObject* Sender);
  void OnExportToHTML(QObject* Sender);
  void MicrosoftExcelPrintedClick(QObject* Sender);
  void MicrosoftExcelBlockedClick(QObject* Sender);
  // The export items of each grid's menu are enabled exactly while its query is open
  // (a month is loaded): an export of a closed query has nothing to write.
  void EnableExportItems();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The UI-side loads that never interleave with a refresh's steps.
  enum class UiLoadKind {
    ConnectRoad,
    CalendarRoad,
    UsageFill,
    DistributionFill,
    FilterChange,
    ExportXml,
    ExportCsv,
    ExportHtml,
    ExportExcelPrinted,
    ExportExcelBlocked
  };
  // Counts the roads, graph fills, filter changes and exports running on the UI thread:
  // no refresh starts then, and a close asked for meanwhile waits for the last to end.
  struct UiLoadScope {
    TStatdeskMainForm& form;
    explicit UiLoadScope(TStatdeskMainForm& f) : form(f) { ++form.uiLoads_; }
    ~UiLoadScope() {
      if (--form.uiLoads_ == 0) form.OnUiLoadsEnded();
    }
  };
  class WindowManagerCloseFilter;

  // components
  void CreateComponents();
  void CreateMenus();
  void CreateStatisticsPage();
  void CreateGraphPages();
  QLabel* MakeLabelPanel(QWidget* parent, const QString& text);
  QLabel* MakeValuePanel(QWidget* parent);

  // exchange
  void OnCalendarPageChanged(int year, int month);
  void ShowProgressBox(const std::string& caption, const std::string& message);
  void ShowErrorBox(const std::string& caption, const std::string& message);
  void CloseMessageBox();
  void ShowDenialBox(const std::string& server, const std::string& reason);
  void RestoreAfterFailedExchange(bool applyChangeRule);
  // Change test, download when needed, page and combo fill; an error box on failure.
  // handler is the road's handler name for the log.
  bool LoadMonth(const std::string& server, const char* handler);
  // Jobs of the copy in use in both tables, whatever filter the grids show.
  int64_t UnfilteredJobCount();

  // statistics
  void FocusGrids();
  // Whether the totals pass over the table should build its name index as well.
  bool WantsIndex(const std::string& table, const StatisticsFilter& condition) const;

  // refresh
  // While a worker runs, keeps the request (one per kind) for when it has ended, and
  // shows the progress box of that request's road meanwhile.
  bool DeferWhileRefreshing(UiLoadKind kind, std::function<void()> request);
  void ShowWaitBox(UiLoadKind kind);
  void CloseWaitBox();
  void OnRefreshEnded();
  // Refuses the worker's UI steps from now on and ends its exchange at once.
  void StopRefreshing();
  // Waits for a running worker before the window goes (its UI steps are refused).
  void EndRefreshWorker();

  // exports
  // Runs an export of source now, or after a running refresh (nothing when source is
  // closed by then).
  void RunExport(UiLoadKind kind, TADOQuery* source, const std::function<void()>& exportGrid);
  void FollowQueriesWithExportItems();

  // closing during a road (Close)
  // A close kept during a road is carried out once the last load has ended.
  void OnUiLoadsEnded();
  // Sees the window manager's close requests that a modal box of a road keeps from the
  // window.
  void WatchWindowManagerCloses();

  AnchorKeeper* formAnchors_ = nullptr;
  AnchorKeeper* pageAnchors_ = nullptr;
  AnchorKeeper* usageAnchors_ = nullptr;
  AnchorKeeper* distributionAnchors_ = nullptr;
  bool settingCalendar_ = false;
  bool applyingColumns_ = false;
  bool lastFillFiltered_ = false;
  SYSTEMTIME loadedDate_{};  // calendar date of the month the grids show
  // Totals that a page fill reads on other threads while the grids open; the totals
  // panel takes them.
  std::vector<std::unique_ptr<JobTotalsAhead>> totalsAhead_;
  std::atomic<bool> closing_{false};
  int uiLoads_ = 0;
  std::vector<std::pair<UiLoadKind, std::function<void()>>> deferred_;
  bool waitBoxShown_ = false;
  bool closeRequested_ = false;
};

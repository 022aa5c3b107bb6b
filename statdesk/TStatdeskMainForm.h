// The console's main window.
//
// Holds every component of the window (server and port fields, the connect and network
// buttons, the month calendar of which only the title strip shows, the page control with
// its hidden tab strip, the view-mode bar, the timers, the TCP client, the grid menus and
// the export dialog) and wires them to handlers named after the component and the event.
// It builds DBUtils and RemoteAccess, loads the remote-client settings when shown and
// stores them when closed, runs the connect and calendar roads with the server, and
// fills the statistics page: both job grids, the totals panels and the filter combos.
// Everything runs on the UI thread.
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
  QToolButton* btnBrowseNetwork;
  QToolButton* sbConnect;
  QCalendarWidget* deStaticticsDBDateEdit;
  QTabWidget* Pages;
  QWidget* TabStatisticsTables;
  QWidget* TabUsage;
  QWidget* TabJobsDistribution;
  QLineEdit* teServerToConnect;
  QLabel* lblServicePort;
  QLineEdit* teRemoteAccessPort;
  TJvXPBar* JvXPBarMode;
  TJvBalloonHint* JvBalloonHint1 = nullptr;
  QTimer* RefreshStatsTimer;
  QTimer* CommonTimer;
  TIdTCPClient TCPClient;
  QMenu* puMenuPrintedDocuments;
  QMenu* puMenuBlockedDocuments;
  QFileDialog* ExportDialog;
  TADOQuery* PrintedDataSource;  // the data set each grid shows
  TADOQuery* BlockedDataSource;

  // Items of the two grid menus (Tag 0 printed, 1 blocked, kept in the action's data).
  QAction* Columns1;
  QAction* ExportDataTo1;
  QAction* XMLFile1;
  QAction* CSV1;
  QAction* HTMLFile1;
  QAction* MicrosoftExcelPrinted;
  QAction* MenuItem1;
  QAction* MenuItem3;
  QAction* MenuItem4;
  QAction* MenuItem6;
  QAction* MenuItem5;
  QAction* MicrosoftExcelBlocked;

  // --- the statistics page ---
  QLabel* lblPrintedDocuments;
  QLabel* tpAllDocuments2;
  QToolButton* sbColunmns;
  QLabel* lblFilterByUser;
  QComboBox* cbbFilterByUser;
  QLabel* lblFilterByPrinter;
  QComboBox* cbbFilterByPrinter;
  TDBGrid* dbgPrintedDocuments;
  QLabel* lblBlockedDocuments;
  QLabel* tpAllBlockedDocuments;
  TDBGrid* dbgBlockedDocuments;
  QListWidget* clbColunms;
  QLabel* lblUsers;
  QLabel* tpAllUsers;
  QLabel* lblPrinters;
  QLabel* tpAllPrinters;
  QLabel* lblDocuments;
  QLabel* tpAllDocuments;
  QLabel* lblPages;
  QLabel* tpAllPages;
  QLabel* lblColorDocuments;
  QLabel* tpColorDocuments;
  QLabel* lblColorPages;
  QLabel* tpAllColorPages;
  QLabel* lblColorPrinting;
  TCGauge* cgColorPrinting;
  QLabel* lblCostsSpent;
  QLabel* tpCostsSpent;
  QLabel* lblCostsSaved;
  QLabel* tpCostsSaved;

  // --- fields ---
  int32_t DownloadCounter = 0;
  std::string PreviousDBFile;

  // The filter text of the save dialog as the form stores it.
  static constexpr const char* ExportDialogFilter =
      "XML Files|*.xml|Comma separated values files|*.csv|Hypertext documents files|*.html";

  // --- handlers, in declaration order ---
  void RefreshStatsTimerTimer(QObject* Sender);
  void TabStatisticsTablesShow(QObject* Sender);
  void TabStatisticsTablesExit(QObject* Sender);
  void sbColunmnsClick(QObject* Sender);
  void clbColunmsExit(QObject* Sender);
  void clbColunmsClickCheck(QObject* Sender);
  void deStaticticsDBDateEditClick(QObject* Sender);
  void sbConnectClick(QObject* Sender);
  void btnBrowseNetworkClick(QObject* Sender);
  void teServerToConnectChange(QObject* Sender);
  void CommonTimerTimer(QObject* Sender);
  void FormClose(QObject* Sender);
  void FormShow(QObject* Sender);
  void OnMenuChangeColumnsClick(QObject* Sender);
  void XMLFile1Click(QObject* Sender);
  void OnExportAsCSV(QObject* Sender);
  void OnExportToHTML(QObject* Sender);
  void TabUsageShow(QObject* Sender);
  void teRemoteAccessPortChange(QObject* Sender);
  void MicrosoftExcelPrintedClick(QObject* Sender);
  void MicrosoftExcelBlockedClick(QObject* Sender);
  void JvXPBarModeMouseEnter(QObject* Sender);
  void JvXPBarModeMouseLeave(QObject* Sender);
  void JvXPBarModeItems0Click(QObject* Sender);
  void JvXPBarModeItems1Click(QObject* Sender);
  void JvXPBarModeItems2Click(QObject* Sender);
  void OnStatisticsFilterChange(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void TabJobsDistributionShow(QObject* Sender);

  // --- operations ---
  // Copies the column flags into the chooser and sets the columns of both grids.
  void ApplyColumnVisibility();
  // Gives every column of both grids the width 9 per title character plus 20.
  void ApplyColumnWidths();

  // True when the month of the calendar date must be downloaded.
  bool IsServerDataChanged();
  // Fetches the month of the calendar date under a new local name and uses it.
  void DownloadDatabase();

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

  // Today's local date; Clock, when set, answers instead (for tests).
  SYSTEMTIME Today() const;
  std::function<SYSTEMTIME()> Clock;

  // The calendar's selected date.
  SYSTEMTIME CalendarDate() const;
  // Sets the calendar's date without running its click handler.
  void SetCalendarDate(const SYSTEMTIME& date);
  // Whether a month is loaded (a job query is open).
  bool MonthLoaded() const;

  // --- refresh worker, view-mode bar, usage graphs and distribution pies ---
  TChart* tchPrintJobByDay = nullptr;       // series 0 FastLineSeries1, 1 LineSeries1 (bars)
  TChart* tchUsersByDay = nullptr;          // series 0 FastLineSeries2, 1 BarSeries1 (bars)
  TChart* tchPrintJobsByPrinter = nullptr;  // series i: printer i (Series8 first)
  TChart* tchPrintJobsByUser = nullptr;     // series i: user i (LineSeries4 first)
  TChart* tchJobsByPrinter = nullptr;       // pie LineSeries2
  TChart* tchJobsByUser = nullptr;          // pie PieSeries1

  void FillPrintJobByDayGraph();
  void FillUsersByDayGraph();
  void FillPrintJobsByPrinterGraph();
  void FillPrintJobsByUserGraph();
  void FillJobsByPrinterGraph();
  void FillJobsByUserGraph();
  // The counts, dates, name lists and log that the fills draw from.
  GraphSource GraphData();

  // A step of the refresh worker: run on the UI thread and waited for; refused with
  // Exception once the window is being destroyed.
  void RunUiStep(const std::function<void()>& step);
  // The grids take the focus after a refresh, only while the statistics page shows.
  void FocusGridsAfterRefresh();
  // Whether a refresh worker has not yet ended.
  static bool RefreshRunning();
  // The value panels and the gauge back to their design values, the graph flags
  // cleared: after a failure that left no month loaded (the filter combos stay).
  void ResetStatisticsPanels();

 private:
  // Counts the roads and graph fills running on the UI thread: no refresh starts then.
  struct UiLoadScope {
    int& count;
    explicit UiLoadScope(int& c) : count(c) { ++count; }
    ~UiLoadScope() { --count; }
  };
  void CreateGraphPages();
  // The UI-side loads that never interleave with a refresh's steps.
  enum UiLoadKind {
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
  // While a worker runs, keeps the request (one per kind) for when it has ended.
  bool DeferWhileRefreshing(int kind, std::function<void()> request);
  void OnRefreshEnded();
  void RunExport(int kind, const std::function<void()>& exportGrid);
  // Refuses the worker's UI steps from now on and ends its exchange at once.
  void StopRefreshing();
  // Waits for a running worker before the window goes (its UI steps are refused).
  void EndRefreshWorker();
  std::atomic<bool> closing_{false};
  int uiLoads_ = 0;
  std::vector<std::pair<int, std::function<void()>>> deferred_;
  AnchorKeeper* usageAnchors_ = nullptr;
  AnchorKeeper* distributionAnchors_ = nullptr;

 public:

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateComponents();
  void CreateStatisticsPage();
  void CreateMenus();
  QLabel* MakeLabelPanel(QWidget* parent, const QString& text);
  QLabel* MakeValuePanel(QWidget* parent);
  void ShowProgressBox(const std::string& caption, const std::string& message);
  void ShowErrorBox(const std::string& caption, const std::string& message);
  void CloseMessageBox();
  void FocusGrids();
  void ShowDenialBox(const std::string& server, const std::string& reason);
  void RestoreAfterFailedExchange(bool applyChangeRule);
  void OnCalendarPageChanged(int year, int month);
  // Change test, download when needed, page and combo fill; an error box on failure.
  bool LoadMonth(const std::string& server, const char* road);
  // Jobs of the copy in use in both tables, whatever filter the grids show.
  int64_t UnfilteredJobCount();

  AnchorKeeper* formAnchors_ = nullptr;
  AnchorKeeper* pageAnchors_ = nullptr;
  bool settingCalendar_ = false;
  bool applyingColumns_ = false;
  bool lastFillFiltered_ = false;
  SYSTEMTIME loadedDate_{};  // calendar date of the month the grids show
  // Whether the totals pass over the table should build its name index as well.
  bool WantsIndex(const std::string& table, const StatisticsFilter& condition) const;
  // Totals that a page fill reads on other threads while the grids open; the totals
  // panel takes them.
  std::vector<std::unique_ptr<JobTotalsAhead>> totalsAhead_;
};

// The console's main window, made by the entry.
extern TStatdeskMainForm* StatdeskMainForm;
extern CDataBaseUtils* DBUtils;
extern CRemoteAccess* RemoteAccess;
extern MESSAGE_BLOCK ServerMessageBlock;
// Distinct user and printer names of the month's printed jobs, for the graphs.
extern CDynamicStringsArray UserNamesList;
extern CDynamicStringsArray PrinterNamesList;
extern bool UsageGraphsFilled;
extern bool DistributionGraphsFilled;

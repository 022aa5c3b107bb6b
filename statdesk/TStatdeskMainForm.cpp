// The console's main window: its own life. Construction, show, close and destruction,
// the settings read when the window shows and written when it closes, the calendar's
// date and the connect button's enabling rule. The rest of the class, by concern:
//   TStatdeskMainFormComponents.cpp  the components, menus and pages, made once
//   TStatdeskMainFormExchange.cpp    the connect and calendar roads with the server, the
//                                    change test and the download (also run by the
//                                    refresh worker), the progress, error and denial boxes
//   TStatdeskMainFormColumns.cpp     the column chooser and the grids' columns and widths
//   TStatdeskMainFormStatistics.cpp  the statistics page, the filter, the totals panels
//                                    and gauge, the filter lists
//   TStatdeskMainFormGraphs.cpp      the view-mode bar and the graph pages
//   TStatdeskMainFormRefresh.cpp     the window's side of the 10-s refresh, and the rule
//                                    that no road, graph fill, filter change or export
//                                    interleaves with it
//   TStatdeskMainFormExports.cpp     the grid menus' exports and the items' enabling
//   TStatdeskMainFormClose.cpp       a close asked for during a road, kept for its end
#include "TStatdeskMainForm.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <optional>

#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "JobTotalsReader.h"
#include "ServerFields.h"
#include "ShowFormModal.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TStatdeskMainFormCommon.h"
#include "TfrmBrowseForComputer.h"
#include "TfrmDataModule.h"

using namespace mainform;

TStatdeskMainForm::TStatdeskMainForm(QWidget* owner) : QWidget(owner) {
  // The components of the window.
  CreateComponents();
  // PreviousDBFile starts empty (member initialiser).
  // Caption from the environment.
  setWindowTitle(QString::fromStdString(AppEnv->SoftwareName + " Vantagio Console" + " v " + AppEnv->Version));
  // The calendar shows today.
  SYSTEMTIME today = Today();
  SetCalendarDate(today);
  // The database utilities and the remote access; copies open where they land.
  DBUtils = new CDataBaseUtils(AppEnv, AppConfig);
  RemoteAccess = new CRemoteAccess(AppEnv, DBUtils);
  DBUtils->DataFolder = RemoteAccess->ClientTempFolder;
  DownloadCounter = 0;
  // The data module only reads. Its connection never asks for a login.
  CreateDataModule();
  frmDataModule->MainADOConnection->SetLoginPrompt(false);
  frmDataModule->PrintedADOQuery->SetLockType(ltReadOnly);
  frmDataModule->BlockedADOQuery->SetLockType(ltReadOnly);
  frmDataModule->TotalsADOQuery->SetLockType(ltReadOnly);
  frmDataModule->MainADOConnection->SetMode(cmRead);
  // The grids over their data sources.
  PrintedDataSource = frmDataModule->PrintedADOQuery;
  BlockedDataSource = frmDataModule->BlockedADOQuery;
  dbgPrintedDocuments->SetDataSource(PrintedDataSource);
  dbgBlockedDocuments->SetDataSource(BlockedDataSource);
  // The export items follow the queries; a close during a road waits for its end.
  FollowQueriesWithExportItems();
  WatchWindowManagerCloses();
}

TStatdeskMainForm::~TStatdeskMainForm() {
  // A refresh still running ends before the objects it uses go.
  EndRefreshWorker();
  // A failure may not leave a destructor: it is logged and the destruction goes on.
  try {
    FormDestroy(this);
  } catch (const Exception& e) {
    Log("TStatdeskMainForm::FormDestroy failed. Message = " + e.Message());
  }
  if (StatdeskMainForm == this) StatdeskMainForm = nullptr;
}

void TStatdeskMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TStatdeskMainForm::closeEvent(QCloseEvent* event) {
  // A road (or a graph fill, filter change or export) holds the UI thread and runs the
  // event loop only inside its modal boxes: the close is kept for its end.
  if (uiLoads_ > 0) {
    closeRequested_ = true;
    event->ignore();
    return;
  }
  closeRequested_ = false;
  FormClose(this);
  event->accept();
  // A refresh's exchange ends now rather than at its time-out: the process can end.
  StopRefreshing();
}

void TStatdeskMainForm::FormShow(QObject*) {
  // The statistics page first.
  Pages->setCurrentWidget(TabStatisticsTables);
  AppConfig->ReadVantagioClientConfig();
  SYSTEMTIME today = Today();
  SetCalendarDate(today);
  // Setting a different text runs the field's change handler.
  teServerToConnect->setText(QString::fromUtf8(AppConfig->ServerToConnect));
  teRemoteAccessPort->setText(QString::number(AppConfig->RemoteAccessPort));
  // The change rule once more, then the calendar waits for a connection.
  sbConnect->setEnabled(!Trim(Text(teServerToConnect)).empty());
  deStaticticsDBDateEdit->setEnabled(false);
  ApplyColumnVisibility();
  ApplyColumnWidths();
}

void TStatdeskMainForm::teServerToConnectChange(QObject*) {
  if (!Trim(Text(teServerToConnect)).empty()) {
    sbConnect->setEnabled(true);
    deStaticticsDBDateEdit->setEnabled(false);
  } else {
    sbConnect->setEnabled(false);
  }
}

void TStatdeskMainForm::teRemoteAccessPortChange(QObject* Sender) { teServerToConnectChange(Sender); }

void TStatdeskMainForm::FormClose(QObject*) {
  hide();
  AppConfig->SetServerToConnect(Text(teServerToConnect));
  if (const std::optional<int32_t> port = ServerFields::StrToInt(Text(teRemoteAccessPort)))
    AppConfig->RemoteAccessPort = *port;
  AppConfig->WriteVantagioClientConfig();
}

void TStatdeskMainForm::FormDestroy(QObject*) {
  if (DBUtils) {
    delete DBUtils;
    DBUtils = nullptr;
  }
  if (RemoteAccess) RemoteAccess->ClearClientTempDir();
}

// Handlers of later work and the ones that do nothing.
void TStatdeskMainForm::TabStatisticsTablesExit(QObject*) {}
// The computer chosen in the network browser becomes the server; setting the text runs
// the field's change rule.
void TStatdeskMainForm::btnBrowseNetworkClick(QObject*) {
  if (!frmBrowseForComputer) return;
  if (ShowFormModal(frmBrowseForComputer) == QDialog::Accepted)
    teServerToConnect->setText(QString::fromStdString(frmBrowseForComputer->SelectedComputer));
}
void TStatdeskMainForm::CommonTimerTimer(QObject*) {}
void TStatdeskMainForm::TabUsageShow(QObject*) {}
void TStatdeskMainForm::TabJobsDistributionShow(QObject*) {}

// ---------------------------------------------------------------------------------------
// Calendar

SYSTEMTIME TStatdeskMainForm::Today() const {
  if (Clock) return Clock();
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now;
}

SYSTEMTIME TStatdeskMainForm::CalendarDate() const {
  const QDate d = deStaticticsDBDateEdit->selectedDate();
  SYSTEMTIME st;
  st.wYear = static_cast<uint16_t>(d.year());
  st.wMonth = static_cast<uint16_t>(d.month());
  st.wDay = static_cast<uint16_t>(d.day());
  st.wDayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);
  return st;
}

void TStatdeskMainForm::SetCalendarDate(const SYSTEMTIME& date) {
  settingCalendar_ = true;
  deStaticticsDBDateEdit->setSelectedDate(QDate(date.wYear, date.wMonth, date.wDay));
  settingCalendar_ = false;
}

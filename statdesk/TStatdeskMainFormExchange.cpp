// The console's main window: the exchange with the server. The connect and calendar
// roads, the change test and the download that the refresh worker runs too, and the
// progress, error and denial boxes of the roads.
#include "TStatdeskMainForm.h"

#include <cstring>

#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "ServerRefusal.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TStatdeskMainFormCommon.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

using namespace mainform;

namespace {

// Closes the client when an exchange leaves early, so that a failed request never keeps
// the connection open.
struct DisconnectOnExit {
  TIdTCPClient& client;
  ~DisconnectOnExit() {
    try {
      client.Disconnect();
    } catch (...) {
    }
  }
};

}  // namespace

void TStatdeskMainForm::OnCalendarPageChanged(int year, int month) {
  if (settingCalendar_) return;
  // The < and > buttons move the date itself by a month, keeping the day where it can.
  const QDate old = deStaticticsDBDateEdit->selectedDate();
  const QDate first(year, month, 1);
  const QDate moved(year, month, std::min(old.day(), first.daysInMonth()));
  settingCalendar_ = true;
  deStaticticsDBDateEdit->setSelectedDate(moved);
  settingCalendar_ = false;
  deStaticticsDBDateEditClick(deStaticticsDBDateEdit);
}

// ---------------------------------------------------------------------------------------
// Message boxes

void TStatdeskMainForm::ShowProgressBox(const std::string& caption, const std::string& message) {
  frmMsgBox->ShowMessageBox(caption, message, TfrmMsgBox::ProgressBox);
  frmMsgBox->Update();
}

void TStatdeskMainForm::ShowErrorBox(const std::string& caption, const std::string& message) {
  frmMsgBox->ShowMessageBox(caption, message, TfrmMsgBox::ErrorBox);
}

void TStatdeskMainForm::CloseMessageBox() { frmMsgBox->Close(); }

void TStatdeskMainForm::RestoreAfterFailedExchange(bool applyChangeRule) {
  if (applyChangeRule) teServerToConnectChange(teServerToConnect);
  if (MonthLoaded()) {
    // The grids still show the month loaded last: the calendar names it again.
    if (loadedDate_.wYear != 0) SetCalendarDate(loadedDate_);
    deStaticticsDBDateEdit->setEnabled(true);
  }
}

// ---------------------------------------------------------------------------------------
// Server exchange

void TStatdeskMainForm::sbConnectClick(QObject*) {
  // While a refresh runs, the road waits for its end; no refresh starts during it.
  if (DeferWhileRefreshing(UiLoadKind::ConnectRoad, [this] { sbConnectClick(sbConnect); })) return;
  const UiLoadScope load(*this);
  const std::string server = Text(teServerToConnect);
  // Host and port; a port that is not valid ends the road before anything else.
  const std::string portText = Trim(Text(teRemoteAccessPort));
  const std::optional<int> port = ServerFields::ConnectionPort(portText);
  if (!port) {
    ShowErrorBox("Connection Error!", "The service port \"" + portText +
                                          "\" is not valid! Please, enter a port number from 1 to 65535 "
                                          "and try again!");
    return;
  }
  TCPClient.Host = Trim(server);
  TCPClient.Port = *port;
  Log("--- Begin of connection section ---.");
  try {
    TCPClient.Connect();
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't connect to Tallivex on " + server + "! Please, check server name and try again!");
    return;
  }
  // Ask for access.
  try {
    RemoteAccess->SendCommand(FETCHKIT_ACCESS_REQUEST, &TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't receive information from Tallivex on " + server +
                                          "! Please, check your network connection and try again!");
    TCPClient.Disconnect();
    return;
  }
  // A denial ends the road.
  TCPClient.Disconnect();
  if (ServerMessageBlock.Status == FETCHKIT_STATUS_ACCESS_DENIED) {
    ShowDenialBox(server, ServerRefusal::DenialReason(ServerMessageBlock));
    return;
  }
  // Access granted: the calendar waits while the month loads.
  sbConnect->setEnabled(false);
  deStaticticsDBDateEdit->setEnabled(false);
  ServerMessageBlock.RequestDate = CalendarDate();
  Log("Connection to the " + server + " established.");
  ShowProgressBox("Receiving data", "Receiving data, please wait...");
  // Download the month if it changed, then fill the page.
  if (!LoadMonth(server, "sbConnectClick")) {
    RestoreAfterFailedExchange(true);
    return;
  }
  CloseMessageBox();
  Log("--- End of table section ---.");
  // The graphs refill when next shown; the calendar and the refresh come back.
  MarkGraphsStale();
  deStaticticsDBDateEdit->setEnabled(true);
  RefreshStatsTimer->start();
}

void TStatdeskMainForm::ShowDenialBox(const std::string& server, const std::string& reason) {
  ShowErrorBox("Access Denied!", "You can't receive information from the Tallivex on " + server + "! Reason: " + reason +
                                     "Please, ask your system administrator about your access rights then try again!");
}

bool TStatdeskMainForm::LoadMonth(const std::string& server, const char* handler) {
  const char* stage = "check the data of";
  try {
    if (IsServerDataChanged()) {
      stage = "download the database from";
      DownloadDatabase();
      Log("--- End of connection section ---.");
      Log("--- Begin of table section ---.");
    }
    stage = "read the database of";
    FillStatisticsPage();
    FillStatisticsComboBoxes();
    FocusGrids();
  } catch (const Exception& e) {
    Log(std::string("TStatdeskMainForm::") + handler + " failed. Message = " + e.Message());
    // Nothing of the month before stays beside grids that the failure emptied.
    if (!MonthLoaded()) ResetStatisticsPanels();
    // The error box replaces the progress box.
    const auto* refusal = dynamic_cast<const ServerRefusal*>(&e);
    if (refusal && refusal->Denied)
      ShowDenialBox(server, refusal->Reason);
    else
      ShowErrorBox("Connection Error!", std::string("Can't ") + stage + " Tallivex on " + server + "! " + e.Message());
    return false;
  }
  return true;
}

void TStatdeskMainForm::deStaticticsDBDateEditClick(QObject*) {
  if (DeferWhileRefreshing(UiLoadKind::CalendarRoad, [this] { deStaticticsDBDateEditClick(deStaticticsDBDateEdit); })) return;
  const UiLoadScope load(*this);
  SYSTEMTIME today = Today();
  const SYSTEMTIME date = CalendarDate();
  // A later month of this year: back to today, nothing else.
  if (date.wMonth > today.wMonth && date.wYear == today.wYear) {
    SetCalendarDate(today);
    return;
  }
  const std::string server = Text(teServerToConnect);
  // The statistics page; the controls wait while the month loads.
  Pages->setCurrentWidget(TabStatisticsTables);
  sbConnect->setEnabled(false);
  deStaticticsDBDateEdit->setEnabled(false);
  ShowProgressBox("Receiving data", "Receiving data, please wait...");
  // Ask the server for the chosen month's files.
  try {
    TCPClient.Connect();
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't connect to Tallivex on " + server + "! Please, check server name and try again!");
    RestoreAfterFailedExchange(false);
    return;
  }
  ServerMessageBlock.RequestDate.wYear = date.wYear;
  ServerMessageBlock.RequestDate.wMonth = date.wMonth;
  try {
    RemoteAccess->GetDBFilesSize(&TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't receive information from Tallivex on " + server +
                                          "! Please, check your network connection and try again!");
    TCPClient.Disconnect();
    RestoreAfterFailedExchange(false);
    return;
  }
  TCPClient.Disconnect();
  CloseMessageBox();
  ShowProgressBox("Processing data", "Processing data, please wait...");
  // Download the month if it changed, then fill the page.
  if (!LoadMonth(server, "deStaticticsDBDateEditClick")) {
    RestoreAfterFailedExchange(true);
    return;
  }
  // Done: the graphs refill when next shown; the calendar comes back.
  CloseMessageBox();
  MarkGraphsStale();
  deStaticticsDBDateEdit->setEnabled(true);
}

bool TStatdeskMainForm::IsServerDataChanged() {
  // The calendar and the queries are read on the UI thread.
  SYSTEMTIME date{}, today{};
  bool loaded = false;
  RunUiStep([&] {
    date = CalendarDate();
    today = Today();
    loaded = MonthLoaded();
  });
  ServerMessageBlock.RequestDate = date;
  if (!loaded) return true;
  // The server's size and count of the month's files.
  {
    TCPClient.Connect();
    DisconnectOnExit guard{TCPClient};
    RemoteAccess->GetDBFilesSize(&TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
    Log("Requesting DB file " + std::string(ServerMessageBlock.DBFileName) +
        ", size = " + std::to_string(ServerMessageBlock.DBFileSize2) + ".");
  }
  ServerRefusal::Fetchable(ServerMessageBlock, date);
  // The copy in use, the calendar again and the loaded jobs: UI thread.
  std::string currentFile;
  int32_t counter = 0;
  int64_t jobs = 0;
  RunUiStep([&] {
    currentFile = DBUtils->CurrentDBFile;
    counter = DownloadCounter;
    date = CalendarDate();
    if (today.wMonth == date.wMonth) jobs = UnfilteredJobCount();
  });
  const std::string localPath = RemoteAccess->ClientTempFolder + "/" + currentFile;
  ServerMessageBlock.RequestDate = date;
  // The copy in use is of another file (the calendar moved to another month): the
  // count or size of one month says nothing about another, whose files may well be
  // of equal size.
  if (currentFile != std::string(ServerMessageBlock.DBFileName) + "." + std::to_string(counter)) return true;
  // The current month (by month number): the server's count against the jobs of
  // the copy in use, all of them, whatever filter the grids show.
  if (today.wMonth == date.wMonth) return jobs != ServerMessageBlock.RecordCount;
  // Another month: the size of the copy against the server's.
  return CEnv::_GetFileSize(localPath) != ServerMessageBlock.DBFileSize;
}

int64_t TStatdeskMainForm::UnfilteredJobCount() {
  TADOQuery* printed = frmDataModule->PrintedADOQuery;
  TADOQuery* blocked = frmDataModule->BlockedADOQuery;
  if (!lastFillFiltered_) {
    return int64_t{printed->Active() ? printed->RecordCount() : 0} +
           int64_t{blocked->Active() ? blocked->RecordCount() : 0};
  }
  SYSTEMTIME month = CalendarDate();
  month.wDay = 0;
  return int64_t{DBUtils->sdGetJobsCount(kPrinted, &month)} + int64_t{DBUtils->sdGetJobsCount(kBlocked, &month)};
}

void TStatdeskMainForm::DownloadDatabase() {
  // The calendar is read on the UI thread.
  SYSTEMTIME calendarDate{};
  RunUiStep([&] { calendarDate = CalendarDate(); });
  ServerMessageBlock.RequestDate = calendarDate;
  // The name and size of the month's file.
  {
    TCPClient.Connect();
    DisconnectOnExit guard{TCPClient};
    RemoteAccess->GetDBFilesSize(&TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
    Log("Requesting file " + std::string(ServerMessageBlock.DBFileName) +
        ", size = " + std::to_string(ServerMessageBlock.DBFileSize) + ".");
  }
  // A month without a database, a denial, a file the server cannot read: nothing to
  // fetch, and the copy in use stays shown.
  ServerRefusal::Fetchable(ServerMessageBlock, calendarDate);
  // On the UI thread: no query may hold the copy in use; then the switch to
  // the new name. The copy's name, the server's name with "." and the next number,
  // must be a file name the system takes: checked before anything of the copy in use
  // goes.
  const std::string name(ServerMessageBlock.DBFileName);
  std::string newFile;
  RunUiStep([&] {
    const std::string next = name + "." + std::to_string(DownloadCounter + 1);
    if (next.size() > CRemoteAccess::MaxFileName)
      throw Exception("The server's file name \"" + name + "\" is too long for a local copy: with \"." +
                      std::to_string(DownloadCounter + 1) + "\" it has " + std::to_string(next.size()) +
                      " bytes, more than the " + std::to_string(CRemoteAccess::MaxFileName) +
                      " a file name may have.");
    frmDataModule->PrintedADOQuery->Close();
    frmDataModule->BlockedADOQuery->Close();
    frmDataModule->TotalsADOQuery->Close();
    frmDataModule->MainADOConnection->Close();
    PreviousDBFile = DBUtils->CurrentDBFile;
    ++DownloadCounter;
    DBUtils->CurrentDBFile = name + "." + std::to_string(DownloadCounter);
    newFile = DBUtils->CurrentDBFile;
  });
  // The download into the new copy.
  uint32_t received = 0;
  {
    TCPClient.Connect();
    DisconnectOnExit guard{TCPClient};
    received = RemoteAccess->GetDBFile(&TCPClient, FETCHKIT_DB_FILE, RemoteAccess->ClientTempFolder + "/" + newFile,
                                       ServerMessageBlock.DBFileSize, calendarDate);
  }
  // The size that the download itself announced and brought.
  Log("File " + name + ", size = " + std::to_string(received) + " received now.");
}

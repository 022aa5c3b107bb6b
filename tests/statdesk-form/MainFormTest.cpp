// The main window driven offscreen against an accounting server on 127.0.0.1.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "TJvXPBar.h"
#include "AccountingServer.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "ConsoleHarness.h"
#include "CurrencyText.h"
#include "DamagedHiveNotice.h"
#include "DamagedSettingsNotice.h"
#include "JobColumns.h"
#include "MonthFile.h"
#include "RegistryStore.h"
#include "StatdeskGlobals.h"
#include "TCGauge.h"
#include "TDBGrid.h"
#include "TStatdeskMainForm.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"
#include "TestEnv.h"

namespace {

int Number(const QLabel* label) { return label->text().toInt(); }

// Closes the data module's queries and connection, so that a copy can be replaced.
void frmDataModule_CloseAll() {
  frmDataModule->PrintedADOQuery->Close();
  frmDataModule->BlockedADOQuery->Close();
  frmDataModule->TotalsADOQuery->Close();
  frmDataModule->MainADOConnection->Close();
}

SYSTEMTIME PreviousMonth(SYSTEMTIME d) {
  if (d.wMonth == 1) {
    d.wMonth = 12;
    --d.wYear;
  } else {
    --d.wMonth;
  }
  d.wDay = 1;
  return d;
}

QToolButton* CalendarButton(TStatdeskMainForm* form, const char* name) {
  return form->deStaticticsDBDateEdit->findChild<QToolButton*>(QString::fromLatin1(name));
}

// A listening socket that nobody serves: shows whether the console tried to connect.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = testenv::ListenOnLoopback(4, &port);
  }
  ~Listener() { close(fd); }
  bool SomebodyKnocked() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
};

void ExpectTotals(TStatdeskMainForm* form, const TestTotals& printed, const TestTotals& blocked) {
  EXPECT_EQ(Number(form->tpAllUsers), printed.Users);
  EXPECT_EQ(Number(form->tpAllPrinters), printed.Printers);
  EXPECT_EQ(Number(form->tpAllDocuments), printed.Documents);
  EXPECT_EQ(Number(form->tpAllDocuments2), printed.Documents);
  EXPECT_EQ(Number(form->tpAllPages), printed.Pages);
  EXPECT_EQ(Number(form->tpColorDocuments), printed.ColourDocuments);
  EXPECT_EQ(Number(form->tpAllColorPages), printed.ColourPages);
  EXPECT_EQ(form->cgColorPrinting->MaxValue(), printed.Pages > 0 ? printed.Pages : 100);
  EXPECT_EQ(form->cgColorPrinting->Progress(), printed.ColourPages);
  EXPECT_EQ(form->tpCostsSpent->text().toStdString(), CurrencyText::Format(static_cast<float>(printed.Cost)));
  EXPECT_EQ(form->tpCostsSaved->text().toStdString(), CurrencyText::Format(static_cast<float>(blocked.Cost)));
  EXPECT_EQ(Number(form->tpAllBlockedDocuments), blocked.Documents);
  EXPECT_EQ(form->dbgPrintedDocuments->RowCount(), printed.Documents);
  EXPECT_EQ(form->dbgBlockedDocuments->RowCount(), blocked.Documents);
}

}  // namespace

// The connect road: both grids, all totals and the filter lists from the month, the
// log lines in their order, the copy named ".1", the controls after the road.
TEST_F(MainWindowTest, ConnectRoadFillsGridsTotalsAndListsInLoggedOrder) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 1200, 150);
  // A job without a user counts as one user of its own.
  monthfile::AddJobs(path, "PrintedDocuments", {{"2000-01-01 00:00:00", monthfile::NullName, "x", "HP LaserJet 4", 2, 2, true, 1.25}});
  StartServer();
  OpenForm();
  EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());

  Connect();

  EXPECT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
  EXPECT_FALSE(frmMsgBox->isVisible());
  const TestTotals printed = monthfile::Count(path, "PrintedDocuments");
  const TestTotals blocked = monthfile::Count(path, "BlockedDocuments");
  ASSERT_EQ(printed.Documents, 1201);
  ExpectTotals(form_, printed, blocked);
  // The last row, the newest job, is current.
  EXPECT_EQ(form_->dbgPrintedDocuments->CurrentRow(), 1200);

  // Filter lists: an empty item, then the printed jobs' names.
  const int64_t users = monthfile::ListedNames(path, "PrintedDocuments", "pUserName");
  const int64_t printers = monthfile::ListedNames(path, "PrintedDocuments", "pPrinterName");
  EXPECT_EQ(form_->cbbFilterByUser->count(), 1 + users);
  EXPECT_EQ(form_->cbbFilterByPrinter->count(), 1 + printers);
  EXPECT_EQ(form_->cbbFilterByUser->currentIndex(), 0);

  EXPECT_FALSE(form_->sbConnect->isEnabled());
  EXPECT_TRUE(form_->deStaticticsDBDateEdit->isEnabled());
  EXPECT_TRUE(form_->RefreshStatsTimer->isActive());
  EXPECT_EQ(form_->RefreshStatsTimer->interval(), 10000);
  EXPECT_FALSE(UsageGraphsFilled);
  EXPECT_FALSE(DistributionGraphsFilled);

  const std::string name = monthfile::FileName(now.wYear, now.wMonth);
  EXPECT_EQ(DBUtils->CurrentDBFile, name + ".1");
  EXPECT_EQ(LocalCopies(), std::vector<std::string>{name + ".1"});

  const std::string size = std::to_string(std::filesystem::file_size(path));
  const std::vector<std::string> expected = {
      "--- Begin of connection section ---.",
      "Connection to the 127.0.0.1 established.",
      "Requesting file " + name + ", size = " + size + ".",
      "File " + name + ", size = " + size + " received now.",
      "--- End of connection section ---.",
      "--- Begin of table section ---.",
      "TStatdeskMainForm::FillStatisticsPage, SQLPrinted = SELECT * FROM PrintedDocuments ORDER BY Submitted ASC.",
      "TStatdeskMainForm::FillStatisticsPage, SQLBlocked = SELECT * FROM BlockedDocuments ORDER BY Submitted ASC.",
      "TStatdeskMainForm::FillStatisticsPage, SQLPrinted executed. Records = 1201.",
      "TStatdeskMainForm::FillStatisticsPage, SQLBlocked executed. Records = 150.",
      "TStatdeskMainForm::FillStatisticsComboBoxes, Users = " +
          std::to_string(users + monthfile::HasUnnamed(path, "PrintedDocuments", "pUserName")) + ".",
      "TStatdeskMainForm::FillStatisticsComboBoxes, Printers = " +
          std::to_string(printers + monthfile::HasUnnamed(path, "PrintedDocuments", "pPrinterName")) + ".",
      "--- End of table section ---.",
  };
  EXPECT_EQ(NewLogLines(), expected);
}

// A second download in the same run makes ".2" and the page fill deletes ".1"; an
// unchanged month is not downloaded again.
TEST_F(MainWindowTest, SecondDownloadMakesDotTwoAndDeletesDotOne) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 20);
  StartServer();
  OpenForm();
  Connect();
  const std::string name = monthfile::FileName(now.wYear, now.wMonth);
  ASSERT_EQ(LocalCopies(), std::vector<std::string>{name + ".1"});

  // Unchanged: the change test asks, nothing is downloaded, the copy stays.
  const size_t before = NewLogLines().size();
  Connect("127.0.0.1 ");
  EXPECT_TRUE(boxes_->Seen.empty());
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Requesting DB file " + name + ", size = " + std::to_string(std::filesystem::file_size(path)) + ".");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Requesting file ", 0) == 0; }), 0);
  EXPECT_EQ(LocalCopies(), std::vector<std::string>{name + ".1"});

  // The server's month grows: downloaded again as ".2", ".1" deleted.
  monthfile::AddJobs(path, "PrintedDocuments", monthfile::MixedJobs(now.wYear, now.wMonth, 400, 7));
  Connect("127.0.0.1");
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(form_->PreviousDBFile, name + ".1");
  EXPECT_EQ(DBUtils->CurrentDBFile, name + ".2");
  EXPECT_EQ(LocalCopies(), std::vector<std::string>{name + ".2"});
  EXPECT_EQ(form_->dbgPrintedDocuments->RowCount(), 700);
  EXPECT_EQ(Number(form_->tpAllDocuments), 700);
}

// Access denied: the server's reason stands between "Reason: " and "Please".
TEST_F(MainWindowTest, AccessDeniedShowsTheReasonAsReceived) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 10, 1);
  for (const std::string& reason : {std::string("Your address is not on the list. "), std::string()}) {
    SCOPED_TRACE(reason);
    boxes_->Seen.clear();
    StartServer({{"127.0.0.1", reason}});
    if (!form_) OpenForm();
    Connect();
    ASSERT_EQ(boxes_->Seen.size(), 1u);
    EXPECT_EQ(boxes_->Seen[0].Caption, "Access Denied!");
    EXPECT_EQ(boxes_->Seen[0].Message, "You can't receive information from the Tallivex on 127.0.0.1! Reason: " + reason +
                                           "Please, ask your system administrator about your access rights then try again!");
    EXPECT_TRUE(form_->sbConnect->isEnabled());
    EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());
    EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
    EXPECT_TRUE(LocalCopies().empty());
    StopServer();
  }
}

// A port text that is not a whole number from 1 to 65535: an error box, no log line,
// no connection.
TEST_F(MainWindowTest, InvalidPortTextEndsTheRoadBeforeAnything) {
  Listener listener;
  OpenForm();
  form_->TCPClient.Port = listener.port;  // where a stray connect would go
  for (const char* port : {"", "8a", "70000", "0", " ", "-1"}) {
    SCOPED_TRACE(port);
    boxes_->Seen.clear();
    form_->teServerToConnect->setText("127.0.0.1");
    form_->teRemoteAccessPort->setText(QString::fromLatin1(port));
    form_->teRemoteAccessPort->setText(QString::fromLatin1(port));
    QTest::mouseClick(form_->sbConnect, Qt::LeftButton);
    ASSERT_EQ(boxes_->Seen.size(), 1u);
    EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
    EXPECT_NE(boxes_->Seen[0].Message.find("is not valid"), std::string::npos);
    EXPECT_TRUE(NewLogLines().empty());
    EXPECT_FALSE(listener.SomebodyKnocked());
    EXPECT_TRUE(form_->sbConnect->isEnabled());
  }
}

// No server: the connect box names the server as typed, blanks included.
TEST_F(MainWindowTest, ConnectFailureShowsTheServerAsTyped) {
  int deadPort;
  {
    Listener listener;  // a port that was free a moment ago and is closed now
    deadPort = listener.port;
  }
  OpenForm();
  Connect(" 127.0.0.1 ", std::to_string(deadPort));
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
  EXPECT_EQ(boxes_->Seen[0].Message, "Can't connect to Tallivex on  127.0.0.1 ! Please, check server name and try again!");
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"--- Begin of connection section ---."});
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  EXPECT_FALSE(frmMsgBox->isVisible());
}

// The calendar road: an earlier month is fetched without an access request; a later
// month of this year returns to today with no exchange.
TEST_F(MainWindowTest, CalendarRoadLoadsEarlierMonthAndRefusesLaterOnes) {
  const SYSTEMTIME now = Now();
  const SYSTEMTIME before = PreviousMonth(now);
  WriteMonth(now.wYear, now.wMonth, 100, 10);
  const std::string earlier = WriteMonth(before.wYear, before.wMonth, 60, 7, 5);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  form_->RefreshStatsTimer->stop();  // the calendar road leaves the timer alone
  const size_t linesBefore = NewLogLines().size();

  QTest::mouseClick(CalendarButton(form_, "qt_calendar_prevmonth"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(form_->CalendarDate().wMonth, before.wMonth);
  ExpectTotals(form_, monthfile::Count(earlier, "PrintedDocuments"), monthfile::Count(earlier, "BlockedDocuments"));
  EXPECT_TRUE(form_->deStaticticsDBDateEdit->isEnabled());
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  EXPECT_FALSE(frmMsgBox->isVisible());
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(linesBefore));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- Begin of connection section ---."), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- End of table section ---."), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- End of connection section ---."), 1);

  // Today is taken as the middle of the year, so that the next month is later.
  form_->Clock = [now] {
    SYSTEMTIME d = now;
    d.wMonth = 6;
    d.wDay = 15;
    return d;
  };
  SYSTEMTIME may = now;
  may.wMonth = 6;
  may.wDay = 15;
  form_->SetCalendarDate(may);
  const size_t linesBeforeLater = NewLogLines().size();
  const std::string currentFile = DBUtils->CurrentDBFile;
  QTest::mouseClick(CalendarButton(form_, "qt_calendar_nextmonth"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(form_->CalendarDate().wMonth, 6);
  EXPECT_EQ(form_->CalendarDate().wDay, 15);
  EXPECT_EQ(NewLogLines().size(), linesBeforeLater);
  EXPECT_EQ(DBUtils->CurrentDBFile, currentFile);
  EXPECT_TRUE(form_->deStaticticsDBDateEdit->isEnabled());
}

// Two earlier months whose files have the same size: moving from one to the other
// still downloads, and the page shows the month the calendar names.
TEST_F(MainWindowTest, CalendarRoadDownloadsAnotherMonthOfTheSameSize) {
  const SYSTEMTIME now = Now();
  const SYSTEMTIME one = PreviousMonth(now);
  const SYSTEMTIME two = PreviousMonth(one);
  WriteMonth(now.wYear, now.wMonth, 30, 3);
  monthfile::Create(MonthPath(one.wYear, one.wMonth));
  monthfile::AddJobs(MonthPath(one.wYear, one.wMonth), "PrintedDocuments",
                     monthfile::MixedJobs(one.wYear, one.wMonth, 20, 3));
  monthfile::Create(MonthPath(two.wYear, two.wMonth));
  monthfile::AddJobs(MonthPath(two.wYear, two.wMonth), "PrintedDocuments",
                     monthfile::MixedJobs(two.wYear, two.wMonth, 25, 4));
  ASSERT_EQ(std::filesystem::file_size(MonthPath(one.wYear, one.wMonth)),
            std::filesystem::file_size(MonthPath(two.wYear, two.wMonth)));
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());

  QTest::mouseClick(CalendarButton(form_, "qt_calendar_prevmonth"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(DBUtils->CurrentDBFile, monthfile::FileName(one.wYear, one.wMonth) + ".2");
  EXPECT_EQ(Number(form_->tpAllDocuments), 20);

  QTest::mouseClick(CalendarButton(form_, "qt_calendar_prevmonth"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(form_->CalendarDate().wMonth, two.wMonth);
  EXPECT_EQ(DBUtils->CurrentDBFile, monthfile::FileName(two.wYear, two.wMonth) + ".3");
  EXPECT_EQ(Number(form_->tpAllDocuments), 25);

  // A click on the same month: its copy has the server's size, nothing is downloaded.
  const size_t before = NewLogLines().size();
  form_->deStaticticsDBDateEditClick(form_->deStaticticsDBDateEdit);
  EXPECT_TRUE(boxes_->Seen.empty());
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Requesting DB file " + monthfile::FileName(two.wYear, two.wMonth), 0), 0u) << lines[0];
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Requesting file ", 0) == 0; }), 0);
  EXPECT_EQ(DBUtils->CurrentDBFile, monthfile::FileName(two.wYear, two.wMonth) + ".3");
  EXPECT_EQ(Number(form_->tpAllDocuments), 25);
}

// A month the server has no file for: an error box replaces the progress box, the
// month loaded before stays shown and the calendar names it again.
TEST_F(MainWindowTest, MonthWithoutFileShowsErrorAndKeepsLoadedMonth) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 40, 4);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  const bool timerWasOn = form_->RefreshStatsTimer->isActive();

  QTest::mouseClick(CalendarButton(form_, "qt_calendar_prevmonth"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
  EXPECT_NE(boxes_->Seen[0].Message.find("has no database"), std::string::npos) << boxes_->Seen[0].Message;
  EXPECT_FALSE(frmMsgBox->isVisible());
  EXPECT_FALSE(frmMsgBox->ShowGuardHeld());
  EXPECT_EQ(form_->CalendarDate().wMonth, now.wMonth);
  EXPECT_TRUE(form_->deStaticticsDBDateEdit->isEnabled());
  EXPECT_EQ(form_->RefreshStatsTimer->isActive(), timerWasOn);
  EXPECT_EQ(form_->dbgPrintedDocuments->RowCount(), 40);
}

// The first connect with no month on the server: an error box, no month loaded, the
// connect button back by the change rule, the calendar still waiting.
TEST_F(MainWindowTest, FirstConnectWithoutMonthLeavesNoProgressBox) {
  StartServer();
  OpenForm();
  Connect();
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
  EXPECT_FALSE(frmMsgBox->isVisible());
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  EXPECT_TRUE(LocalCopies().empty());
}

// Filters: a user name with a quote selects its jobs; a user alone matches by prefix,
// with a printer exactly; the names never appear in the statements.
TEST_F(MainWindowTest, FilterByUserNamesWithQuoteAndPrefix) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 200, 30);
  char day[32];
  std::snprintf(day, sizeof day, "%04d-%02d-02 10:00:00", now.wYear, now.wMonth);
  std::vector<TestJob> special;
  for (int i = 0; i < 7; ++i) special.push_back({day, "O'Brien", "a", "HP Color 5500", 3, 2, i % 2 == 0, 0.5 * i});
  for (int i = 0; i < 4; ++i) special.push_back({day, "O'Brien-Smith", "b", "Canon iR", 2, 1, false, 1.0});
  monthfile::AddJobs(path, "PrintedDocuments", special);
  monthfile::AddJobs(path, "BlockedDocuments", {{day, "O'Brien", "c", "HP Color 5500", 9, 1, true, 4.75}});
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());

  // The user chooses "O'Brien" from the list.
  const int index = form_->FindComboItem(form_->cbbFilterByUser, "o'brien");
  ASSERT_GT(index, 0);
  form_->cbbFilterByUser->setCurrentIndex(index);
  emit form_->cbbFilterByUser->activated(index);
  EXPECT_TRUE(boxes_->Seen.empty());
  ExpectTotals(form_, monthfile::Count(path, "PrintedDocuments", "O'Brien"),
               monthfile::Count(path, "BlockedDocuments", "O'Brien"));
  EXPECT_EQ(Number(form_->tpAllDocuments), 11);  // both users whose names begin so
  EXPECT_EQ(Number(form_->tpAllUsers), 2);

  // With a printer too, the user must match exactly.
  const int printer = form_->FindComboItem(form_->cbbFilterByPrinter, "HP");
  EXPECT_EQ(printer, -1);
  const int colour = form_->FindComboItem(form_->cbbFilterByPrinter, "HP Color 5500");
  ASSERT_GT(colour, 0);
  form_->cbbFilterByPrinter->setCurrentIndex(colour);
  emit form_->cbbFilterByPrinter->activated(colour);
  ExpectTotals(form_, monthfile::Count(path, "PrintedDocuments", {}, "HP Color 5500", "O'Brien"),
               monthfile::Count(path, "BlockedDocuments", {}, "HP Color 5500", "O'Brien"));
  EXPECT_EQ(Number(form_->tpAllDocuments), 7);

  for (const std::string& line : NewLogLines())
    if (line.find("SQLPrinted = ") != std::string::npos || line.find("SQLBlocked = ") != std::string::npos) {
      EXPECT_EQ(line.find("Brien"), std::string::npos) << line;
    }

  // Reloading the lists keeps the choice, found again ignoring case.
  form_->FillStatisticsComboBoxes();
  EXPECT_EQ(form_->cbbFilterByUser->currentText().toStdString(), "O'Brien");
  EXPECT_EQ(form_->cbbFilterByPrinter->currentText().toStdString(), "HP Color 5500");
}

// The record-count test compares the server's count with every job of the copy in
// use, so a filter in force causes no download.
TEST_F(MainWindowTest, FilterInForceCausesNoDownload) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 150, 15);
  StartServer();
  OpenForm();
  Connect();
  form_->cbbFilterByUser->setCurrentIndex(1);
  emit form_->cbbFilterByUser->activated(1);
  ASSERT_LT(Number(form_->tpAllDocuments), 150);
  Connect("127.0.0.1 ");
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(DBUtils->CurrentDBFile, monthfile::FileName(now.wYear, now.wMonth) + ".1");
}

// The column chooser: flags, items and both grids agree after every apply.
TEST_F(MainWindowTest, ColumnChooserKeepsItsInvariants) {
  OpenForm();
  auto checkInvariants = [this] {
    for (int k = 0; k < JobColumns::ChooserItemCount; ++k) {
      const bool flag = AppConfig->ColumnFlags[k];
      EXPECT_EQ(form_->clbColunms->item(k)->checkState() == Qt::Checked, flag) << k;
      const int column = JobColumns::ColumnOfItem(k);
      EXPECT_EQ(form_->dbgBlockedDocuments->ColumnVisible(column), flag) << k;
      if (k < JobColumns::BlockedOnlyItem) {
        EXPECT_EQ(form_->dbgPrintedDocuments->ColumnVisible(column), flag) << k;
      }
    }
    EXPECT_TRUE(form_->dbgPrintedDocuments->ColumnVisible(JobColumns::BlockedReasonColumn));
    EXPECT_TRUE(form_->dbgPrintedDocuments->ColumnVisible(JobColumns::CostColumn));
    EXPECT_TRUE(form_->dbgBlockedDocuments->ColumnVisible(JobColumns::CostColumn));
    for (const JobColumn& c : JobColumns::All())
      if (c.ChooserItem < 0 && c.Index != JobColumns::CostColumn && c.Index != JobColumns::BlockedReasonColumn) {
        EXPECT_FALSE(form_->dbgPrintedDocuments->ColumnVisible(c.Index)) << c.Field;
        EXPECT_FALSE(form_->dbgBlockedDocuments->ColumnVisible(c.Index)) << c.Field;
      }
  };
  checkInvariants();

  // "Columns" opens the chooser; unchecking items stores all flags and applies them.
  QTest::mouseClick(form_->sbColunmns, Qt::LeftButton);
  ASSERT_TRUE(form_->clbColunms->isVisible());
  for (int k : {0, 12, 20, 26}) form_->clbColunms->item(k)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(AppConfig->ColumnFlags[0]);
  EXPECT_FALSE(AppConfig->ColumnFlags[26]);
  EXPECT_TRUE(AppConfig->ColumnFlags[1]);
  checkInvariants();
  EXPECT_FALSE(form_->dbgBlockedDocuments->ColumnVisible(43));
  EXPECT_TRUE(form_->dbgPrintedDocuments->ColumnVisible(43));

  // "Columns" again closes it; "Change columns" of the blocked grid's menu opens it,
  // showing the stored choice even after the items were changed behind its back.
  QTest::mouseClick(form_->sbColunmns, Qt::LeftButton);
  EXPECT_FALSE(form_->clbColunms->isVisible());
  AppConfig->ColumnFlags[0] = true;
  form_->MenuItem1->trigger();
  EXPECT_TRUE(form_->clbColunms->isVisible());
  EXPECT_EQ(form_->clbColunms->item(0)->checkState(), Qt::Checked);
  checkInvariants();

  // Another window taking the focus leaves it open, and so does coming back to it.
  QApplication::setActiveWindow(form_);
  ASSERT_EQ(QApplication::focusWidget(), form_->clbColunms);
  QApplication::setActiveWindow(nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(form_->clbColunms->isVisible());
  QApplication::setActiveWindow(form_);
  QApplication::processEvents();
  EXPECT_TRUE(form_->clbColunms->isVisible());
  // The focus given to a grid while another window is active closes it once the
  // window is active again.
  QApplication::setActiveWindow(nullptr);
  form_->dbgPrintedDocuments->setFocus();
  EXPECT_TRUE(form_->clbColunms->isVisible());
  QApplication::setActiveWindow(form_);
  QApplication::processEvents();
  EXPECT_FALSE(form_->clbColunms->isVisible());
  form_->MenuItem1->trigger();
  ASSERT_TRUE(form_->clbColunms->isVisible());

  // Losing the focus to another control closes it.
  form_->activateWindow();
  form_->teServerToConnect->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(form_->clbColunms->isVisible());
}

// Widths: 9 pixels per title character plus 20, hidden columns and untitled ones too.
// The chooser at its size shows all 27 items whole, the last one included, with no
// scrolling and every check box inside its row.
TEST_F(MainWindowTest, ColumnChooserShowsEveryItemWithoutScrolling) {
  OpenForm();
  QTest::mouseClick(form_->sbColunmns, Qt::LeftButton);
  ASSERT_TRUE(form_->clbColunms->isVisible());
  QApplication::processEvents();
  QListWidget* list = form_->clbColunms;
  EXPECT_EQ(list->size(), QSize(132, 365));
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
  const QRect viewport = list->viewport()->rect();
  for (int k = 0; k < list->count(); ++k) {
    const QRect row = list->visualItemRect(list->item(k));
    EXPECT_TRUE(viewport.contains(row)) << list->item(k)->text().toStdString() << " at " << row.y() << "+"
                                        << row.height() << " in " << viewport.height();
    EXPECT_GE(row.height(), QFontMetrics(list->font()).height()) << k;
  }
  EXPECT_EQ(list->item(26)->text(), QStringLiteral("Job Blocked Reason"));
}

TEST_F(MainWindowTest, ColumnWidthsFollowTitles) {
  OpenForm();
  EXPECT_EQ(form_->dbgPrintedDocuments->ColumnWidth(0), 137);  // "Job Submitted"
  EXPECT_EQ(form_->dbgBlockedDocuments->ColumnWidth(0), 137);
  EXPECT_EQ(form_->dbgPrintedDocuments->ColumnWidth(39), 47);  // "Nup", hidden
  EXPECT_EQ(form_->dbgBlockedDocuments->ColumnWidth(39), 20);  // no title there
  EXPECT_EQ(form_->dbgPrintedDocuments->ColumnWidth(48), 65);  // "Costs"
}

// The settings go to the store when the window closes and come back at the next start.
TEST_F(MainWindowTest, SettingsAreKeptAcrossCloseAndNewStart) {
  OpenForm();
  form_->teServerToConnect->setText("  accounting.example  ");
  form_->teRemoteAccessPort->setText("4321");
  form_->clbColunms->item(5)->setCheckState(Qt::Unchecked);
  CloseForm();

  RestartSettings();
  OpenForm();
  EXPECT_EQ(form_->teServerToConnect->text().toStdString(), "  accounting.example  ");
  EXPECT_EQ(form_->teRemoteAccessPort->text().toStdString(), "4321");
  EXPECT_EQ(form_->clbColunms->item(5)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(form_->dbgPrintedDocuments->ColumnVisible(5));
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());

  // A long server text is stored cut to 259 characters; a port with a letter keeps
  // the port stored before.
  form_->teServerToConnect->setText(QString(300, QChar('s')));
  form_->teRemoteAccessPort->setText("12a");
  CloseForm();
  RestartSettings();
  OpenForm();
  EXPECT_EQ(form_->teServerToConnect->text().size(), 259);
  EXPECT_EQ(form_->teRemoteAccessPort->text().toStdString(), "4321");

  // Two bytes a character: 259 bytes hold 129 of them, when stored and when a longer
  // stored value (written by another tool) is read; never half a character.
  const QString umlauts(300, QChar(0xE4));
  form_->teServerToConnect->setText(umlauts);
  CloseForm();
  RestartSettings();
  OpenForm();
  EXPECT_EQ(form_->teServerToConnect->text(), QString(129, QChar(0xE4)));
  CloseForm();
  registry::SetString(registry::Hive::CurrentUser, AppConfig->RegistryKey(), "ServerToConnect", umlauts.toStdString());
  RestartSettings();
  OpenForm();
  EXPECT_EQ(form_->teServerToConnect->text(), QString(129, QChar(0xE4)));
}

// A damaged settings file at start: the error box names the file, the line and the
// copy; the window shows the first-run values and its close saves into a fresh store.
TEST_F(MainWindowTest, DamagedSettingsAreToldOnceAndTheCloseSavesAfresh) {
  const std::string hive = registry::HiveFile(registry::Hive::CurrentUser);
  const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Movrani\\Movra "
                           "Tallivex Server]\n";
  const struct {
    const char* what;
    std::string text;
    int line;
  } cases[] = {{"a cut line", head + "\"ServerToConnect\"=\"accounting.exa", 4},
               {"a bad byte", head + "\"ServerToConnect\"=\"accounting\xfe.example\"\n", 4},
               {"an empty file", "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_->Seen.clear();
    testenv::WriteFile(hive, c.text);
    RestartSettings();
    OpenForm();
    EXPECT_EQ(form_->teServerToConnect->text().toStdString(), "localhost") << "first-run values";
    EXPECT_TRUE(form_->sbConnect->isEnabled());

    const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
    ASSERT_TRUE(notice.UserHiveMoved);
    boxes_->ScreenshotPath = testenv::ScreenshotDir() + "/damaged-settings-box.png";
    ShowDamagedSettings(frmMsgBox, notice.Parts);
    ASSERT_EQ(boxes_->Seen.size(), 1u);
    const SeenBox& box = boxes_->Seen[0];
    EXPECT_TRUE(box.Modal);
    EXPECT_EQ(box.Caption, "Damaged Settings");
    std::string shown = box.Message;
    for (size_t p; (p = shown.find("\u200B")) != std::string::npos;) shown.erase(p, 3);
    const std::string kept = "It was kept beside it as HKEY_CURRENT_USER.reg.damaged-";
    EXPECT_NE(shown.find(hive + " is damaged at line " + std::to_string(c.line)), std::string::npos) << shown;
    EXPECT_NE(shown.find(kept), std::string::npos) << shown;
    // The text fits the box: the label needs no more room than it has.
    EXPECT_LE(frmMsgBox->lblMessage->heightForWidth(frmMsgBox->lblMessage->width()), frmMsgBox->lblMessage->height());
    EXPECT_EQ(frmMsgBox->MessageColour(), QColor(255, 0, 0));

    form_->teServerToConnect->setText("fresh.example");
    CloseForm();
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, AppConfig->RegistryKey(), "ServerToConnect"),
              "fresh.example");
    const std::string copy = hive + ".damaged-" + shown.substr(shown.find(kept) + kept.size(), 15);
    EXPECT_EQ(testenv::ReadFile(copy), c.text) << copy;
    std::filesystem::remove(copy);
  }
}

// The change rule: a blank server disables the connect button; typing into the port
// enables it and disables the calendar whatever the port text is.
TEST_F(MainWindowTest, ChangeRuleFollowsTheServerText) {
  OpenForm();
  EXPECT_TRUE(form_->sbConnect->isEnabled());  // "localhost" stored first
  form_->teServerToConnect->setText(" \t ");
  EXPECT_FALSE(form_->sbConnect->isEnabled());
  form_->teRemoteAccessPort->setText("x");
  EXPECT_FALSE(form_->sbConnect->isEnabled());
  form_->teServerToConnect->setText("srv");
  form_->deStaticticsDBDateEdit->setEnabled(true);
  form_->teRemoteAccessPort->setText("not a port");
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());

  // A blank server stored: the button stays off after the window shows.
  CloseForm();
  RestartSettings();
  OpenForm();
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  form_->teServerToConnect->setText("   ");
  CloseForm();
  RestartSettings();
  OpenForm();
  EXPECT_FALSE(form_->sbConnect->isEnabled());
}

// Where the window puts its controls, its colour and what shows first, and how the
// anchored controls follow a resize.
TEST_F(MainWindowTest, ControlsStandWhereTheWindowPutsThemAndFollowAResize) {
  form_ = new TStatdeskMainForm(nullptr);
  StatdeskMainForm = form_;
  // The design texts, before the stored settings replace them.
  EXPECT_EQ(form_->teServerToConnect->text(), "localhost");
  EXPECT_EQ(form_->teRemoteAccessPort->text(), "8099");
  form_->show();
  QApplication::processEvents();
  EXPECT_EQ(form_->size(), QSize(731, 731));
  EXPECT_EQ(form_->teServerToConnect->geometry(), QRect(3, 32, 190, 20));
  EXPECT_EQ(form_->btnBrowseNetwork->geometry(), QRect(196, 32, 30, 22));
  EXPECT_EQ(form_->teRemoteAccessPort->geometry(), QRect(324, 32, 93, 20));
  EXPECT_EQ(form_->sbConnect->geometry(), QRect(421, 32, 30, 21));
  EXPECT_EQ(form_->deStaticticsDBDateEdit->geometry(), QRect(454, 24, 191, 161));
  EXPECT_EQ(form_->Pages->geometry(), QRect(-23, 55, 757, 693));
  EXPECT_EQ(form_->palette().color(QPalette::Window), QColor(98, 114, 212));
  EXPECT_FALSE(form_->RefreshStatsTimer->isActive());
  EXPECT_TRUE(form_->JvXPBarMode->Collapsed());
  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabStatisticsTables);
  EXPECT_FALSE(form_->clbColunms->isVisible());
  EXPECT_EQ(form_->clbColunms->count(), 27);
  EXPECT_TRUE(form_->windowTitle().endsWith(QString::fromStdString(" Vantagio Console v " + AppEnv->Version)));

  // The grids stretch with the window; the blocked grid keeps its height.
  form_->resize(900, 800);
  QApplication::processEvents();
  EXPECT_EQ(form_->Pages->geometry(), QRect(-23, 55, 757 + 169, 693 + 69));
  EXPECT_EQ(form_->dbgBlockedDocuments->height(), 174);
}

// An empty month: every count 0, the gauge keeps its maximum, zero costs in currency form.
TEST_F(MainWindowTest, EmptyMonthShowsZeros) {
  const SYSTEMTIME now = Now();
  monthfile::Create(MonthPath(now.wYear, now.wMonth));
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  ExpectTotals(form_, TestTotals{}, TestTotals{});
  EXPECT_EQ(form_->tpCostsSpent->text().toStdString(), CurrencyText::Format(0.0f));
  EXPECT_EQ(form_->cbbFilterByUser->count(), 1);
}

// A month whose tables lack "Cost": the pages-and-costs step logs its prefix with the
// message and shows 0, the colour steps still run.
TEST_F(MainWindowTest, TotalsStepThatFailsIsLoggedAndSkipped) {
  const SYSTEMTIME now = Now();
  const std::string path = MonthPath(now.wYear, now.wMonth);
  monthfile::Create(path, false);
  monthfile::AddJobs(path, "PrintedDocuments", monthfile::MixedJobs(now.wYear, now.wMonth, 80, 3));
  monthfile::AddJobs(path, "BlockedDocuments", monthfile::MixedJobs(now.wYear, now.wMonth, 9, 4));
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  const TestTotals printed = monthfile::Count(path, "PrintedDocuments");
  EXPECT_EQ(Number(form_->tpAllDocuments), 80);
  EXPECT_EQ(Number(form_->tpAllPages), 0);
  EXPECT_EQ(Number(form_->tpColorDocuments), printed.ColourDocuments);
  EXPECT_EQ(Number(form_->tpAllColorPages), printed.ColourPages);
  EXPECT_EQ(form_->tpCostsSpent->text().toStdString(), CurrencyText::Format(0.0f));
  const std::vector<std::string> lines = NewLogLines();
  const auto failures = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("CDataBaseUtils::sdGetDBTotals[Pages & costs]:", 0) == 0 &&
           l.size() > std::string("CDataBaseUtils::sdGetDBTotals[Pages & costs]:").size();
  });
  EXPECT_EQ(failures, 2);  // printed and blocked
}

// A damaged local copy: both job queries log their failure, the count panels keep
// their captions, the totals fill still runs; closing the window empties the folder.
TEST_F(MainWindowTest, DamagedCopyIsLoggedAndTheWindowCleansUp) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 50, 5);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_EQ(Number(form_->tpAllBlockedDocuments), 5);
  const std::string copy = RemoteAccess->ClientTempFolder + "/" + DBUtils->CurrentDBFile;
  frmDataModule_CloseAll();
  {
    std::FILE* f = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a database", f);
    std::fclose(f);
  }
  const size_t before = NewLogLines().size();
  form_->FillStatisticsPage();
  std::vector<std::string> lines = NewLogLines();
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2].rfind("TStatdeskMainForm::FillStatisticsPage, SQLPrinted failed. message = ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("TStatdeskMainForm::FillStatisticsPage, SQLBlocked failed. message = ", 0), 0u) << lines[3];
  EXPECT_EQ(Number(form_->tpAllBlockedDocuments), 5);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("CDataBaseUtils::sdGetDBTotals[Users]:", 0) == 0; }),
            2);  // printed and blocked runs

  ASSERT_FALSE(LocalCopies().empty());
  const std::string folder = RemoteAccess->ClientTempFolder;
  CloseForm();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The connect road leaves another page showing and still fills the statistics page.
TEST_F(MainWindowTest, ConnectRoadKeepsTheActivePage) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 90, 9);
  StartServer();
  OpenForm();
  form_->Pages->setCurrentWidget(form_->TabUsage);
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(form_->Pages->currentWidget(), form_->TabUsage);
  ExpectTotals(form_, monthfile::Count(path, "PrintedDocuments"), monthfile::Count(path, "BlockedDocuments"));
}

// The glyph buttons beside the server and port fields say what they do.
TEST_F(MainWindowTest, ServerButtonsSayWhatTheyDo) {
  OpenForm();
  EXPECT_EQ(form_->sbConnect->toolTip().toStdString(), "Connect to the server and show the current month");
  EXPECT_EQ(form_->btnBrowseNetwork->toolTip().toStdString(), "Choose the server from the network");
}

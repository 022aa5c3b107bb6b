// The console's main window: the statistics page. Both job grids under the filter,
// the totals panels and the gauge, and the filter lists.
#include "TStatdeskMainForm.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "CDataBaseUtils.h"
#include "CRemoteAccess.h"
#include "CurrencyText.h"
#include "Exception.h"
#include "JobTableIndex.h"
#include "JobTotalsReader.h"
#include "TADOQuery.h"
#include "TCGauge.h"
#include "TDBGrid.h"
#include "TStatdeskMainFormCommon.h"
#include "TfrmDataModule.h"

using namespace mainform;

void TStatdeskMainForm::FocusGrids() {
  // A grid on a hidden page cannot take the focus: skipped while another page shows.
  if (Pages->currentWidget() != TabStatisticsTables) return;
  dbgBlockedDocuments->setFocus(Qt::OtherFocusReason);
  dbgPrintedDocuments->setFocus(Qt::OtherFocusReason);
}

bool TStatdeskMainForm::MonthLoaded() const {
  return frmDataModule->PrintedADOQuery->Active() || frmDataModule->BlockedADOQuery->Active();
}

void TStatdeskMainForm::ResetStatisticsPanels() {
  for (QLabel* panel : {tpAllDocuments2, tpAllBlockedDocuments, tpAllUsers, tpAllPrinters, tpAllDocuments, tpAllPages,
                        tpColorDocuments, tpAllColorPages, tpCostsSpent, tpCostsSaved})
    panel->setText(QStringLiteral("0"));
  const TCGauge preset(nullptr);
  cgColorPrinting->SetProgress(0);
  cgColorPrinting->SetMaxValue(preset.MaxValue());
  cgColorPrinting->SetProgress(preset.Progress());
  MarkGraphsStale();
}

// ---------------------------------------------------------------------------------------
// Statistics page

StatisticsFilter TStatdeskMainForm::BuildStatisticsFilter(const std::string& userText,
                                                          const std::string& printerText) const {
  return StatisticsFilter::Build(userText, printerText);
}

namespace {

void SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter) {
  JobTotalsReader::SetStatement(query, sql, filter);
}

std::string ComboText(const QComboBox* combo) { return combo->currentText().toStdString(); }

}  // namespace

void TStatdeskMainForm::FillStatisticsPage() {
  TADOQuery* printed = frmDataModule->PrintedADOQuery;
  TADOQuery* blocked = frmDataModule->BlockedADOQuery;
  // The connection to the calendar month's copy.
  const SYSTEMTIME date = CalendarDate();
  const std::string connection = DBUtils->sdCreateMDBConnectionString(&date);
  printed->Close();
  printed->SQL.Clear();
  blocked->Close();
  blocked->SQL.Clear();
  printed->SetConnectionString(connection);
  blocked->SetConnectionString(connection);
  // The statements under the user and printer filters.
  const StatisticsFilter filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
  lastFillFiltered_ = !filter.Empty();
  const std::string sqlPrinted = filter.JobsStatement(kPrinted);
  const std::string sqlBlocked = filter.JobsStatement(kBlocked);
  // The totals panel (filled last) reads both tables whole under the same filter: those
  // readings start now on threads of their own and run while the grids open.
  struct DropAhead {
    std::vector<std::unique_ptr<JobTotalsAhead>>& ahead;
    ~DropAhead() { ahead.clear(); }
  } dropAhead{totalsAhead_};
  for (const char* table : {kPrinted, kBlocked})
    totalsAhead_.push_back(
        std::make_unique<JobTotalsAhead>(connection, table, filter, WantsIndex(table, filter)));
  Log("TStatdeskMainForm::FillStatisticsPage, SQLPrinted = " + sqlPrinted + ".");
  Log("TStatdeskMainForm::FillStatisticsPage, SQLBlocked = " + sqlBlocked + ".");
  SetStatement(printed, sqlPrinted, filter);
  SetStatement(blocked, sqlBlocked, filter);
  // Both queries open; each shows its count, and a failure is only logged.
  auto openJobs = [](TADOQuery* query, QLabel* countPanel, const char* name) {
    try {
      query->Open();
      countPanel->setText(QString::number(query->RecordCount()));
      query->Last();
      Log(std::string("TStatdeskMainForm::FillStatisticsPage, ") + name +
          " executed. Records = " + std::to_string(query->RecordCount()) + ".");
    } catch (const Exception& e) {
      Log(std::string("TStatdeskMainForm::FillStatisticsPage, ") + name + " failed. message = " + e.Message() + ".");
    }
  };
  openJobs(printed, tpAllDocuments2, "SQLPrinted");
  openJobs(blocked, tpAllBlockedDocuments, "SQLBlocked");
  if (printed->Active() || blocked->Active()) loadedDate_ = date;
  FocusGrids();
  FillTotalsPanel();
}

void TStatdeskMainForm::OnStatisticsFilterChange(QObject*) {
  // A running refresh is about to replace the copy: the new filter applies after it.
  if (DeferWhileRefreshing(UiLoadKind::FilterChange, [this] { OnStatisticsFilterChange(this); })) return;
  const UiLoadScope load(*this);
  try {
    FillStatisticsPage();
  } catch (const Exception& e) {
    Log("TStatdeskMainForm::OnStatisticsFilterChange failed. Message = " + e.Message());
  }
}

// ---------------------------------------------------------------------------------------
// Totals and filter lists

void TStatdeskMainForm::sdGetDBTotals(const std::string& table, SYSTEMTIME date, int32_t& users, int32_t& printers,
                                      int32_t& documents, int32_t& pages, int32_t& colorDocuments,
                                      int32_t& colorPages, float& cost, CDynamicStringsArray& userNames,
                                      CDynamicStringsArray& printerNames, const StatisticsFilter& condition) {
  cost = 0;
  userNames.ClearItems();
  printerNames.ClearItems();
  JobTotals totals{users, printers, documents, pages, colorDocuments, colorPages, cost};
  std::unique_ptr<JobTableIndex> index;
  const bool wantIndex = WantsIndex(table, condition);
  const std::string connection = DBUtils->sdCreateMDBConnectionString(&date);
  // A page fill may have started this reading already.
  bool read = false;
  auto ahead = std::find_if(totalsAhead_.begin(), totalsAhead_.end(),
                            [&](const auto& a) { return a->Answers(connection, table, condition, wantIndex); });
  if (ahead != totalsAhead_.end()) {
    read = (*ahead)->Take(totals, userNames, printerNames, Log, wantIndex ? &index : nullptr);
    totalsAhead_.erase(ahead);
  }
  if (!read)
    JobTotalsReader::Read(frmDataModule->TotalsADOQuery, connection, table, condition, totals, userNames, printerNames,
                          Log, wantIndex ? &index : nullptr);
  if (index) {
    try {
      DBUtils->AdoptIndex(table, std::move(index));
    } catch (const Exception&) {
      // the copy went away meanwhile: the index is built when next asked for
    }
  }
  users = totals.Users;
  printers = totals.Printers;
  documents = totals.Documents;
  pages = totals.Pages;
  colorDocuments = totals.ColorDocuments;
  colorPages = totals.ColorPages;
  cost = totals.Cost;
}

bool TStatdeskMainForm::WantsIndex(const std::string& table, const StatisticsFilter& condition) const {
  // Without a filter the totals pass builds the name index that the filter combos and
  // the graphs read next, so the table is not scanned again for it.
  if (!condition.Empty()) return false;
  try {
    return !DBUtils->HasIndex(table);
  } catch (const Exception&) {
    return false;  // no copy in use: the totals report the failure
  }
}

void TStatdeskMainForm::FillTotalsPanel() {
  try {
    CDynamicStringsArray userNames, printerNames;
    int32_t users = 0, printers = 0, documents = 0, pages = 0, colorDocuments = 0, colorPages = 0;
    float cost = 0;
    // The calendar month, whole, under the filters.
    SYSTEMTIME month = CalendarDate();
    month.wDay = 0;
    StatisticsFilter filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
    // The printed jobs' totals.
    sdGetDBTotals(kPrinted, month, users, printers, documents, pages, colorDocuments, colorPages, cost, userNames,
                  printerNames, filter);
    tpAllUsers->setText(QString::number(users));
    tpAllPrinters->setText(QString::number(printers));
    tpAllDocuments->setText(QString::number(documents));
    tpAllDocuments2->setText(QString::number(documents));
    tpAllPages->setText(QString::number(pages));
    tpColorDocuments->setText(QString::number(colorDocuments));
    tpAllColorPages->setText(QString::number(colorPages));
    // The colour gauge: colour pages of all pages.
    cgColorPrinting->SetMaxValue(pages);
    cgColorPrinting->SetProgress(colorPages);
    tpCostsSpent->setText(QString::fromStdString(CurrencyText::Format(cost)));
    // The blocked jobs' cost is what was saved.
    cost = 0;
    filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
    sdGetDBTotals(kBlocked, month, users, printers, documents, pages, colorDocuments, colorPages, cost, userNames,
                  printerNames, filter);
    tpCostsSaved->setText(QString::fromStdString(CurrencyText::Format(cost)));
    // The copy that the last download replaced; never the folder, never the copy in use.
    if (CRemoteAccess::IsPlainFileName(PreviousDBFile) && PreviousDBFile != DBUtils->CurrentDBFile) {
      std::error_code ignored;
      std::filesystem::remove(RemoteAccess->ClientTempFolder + "/" + PreviousDBFile, ignored);
    }
    // The lists go with the scope.
  } catch (...) {
    // Ignored: the later panels keep their captions and the old copy stays.
  }
}

void TStatdeskMainForm::FillStatisticsComboBoxes() {
  // The current choices, to select them again.
  const std::string userText = ComboText(cbbFilterByUser);
  const std::string printerText = ComboText(cbbFilterByPrinter);
  CDynamicStringsArray userNames, printerNames;
  SYSTEMTIME month = CalendarDate();
  month.wDay = 0;
  // The names in the month's printed jobs.
  DBUtils->sdGetUserNamesFromDB(kPrinted, &month, &userNames);
  DBUtils->sdGetPrinterNamesFromDB(kPrinted, &month, &printerNames);
  Log("TStatdeskMainForm::FillStatisticsComboBoxes, Users = " + std::to_string(userNames.Count) + ".");
  Log("TStatdeskMainForm::FillStatisticsComboBoxes, Printers = " + std::to_string(printerNames.Count) + ".");
  // The lists into the combos.
  DBUtils->LoadUserOrPrinterStringsToComdoBox(cbbFilterByUser, &userNames);
  DBUtils->LoadUserOrPrinterStringsToComdoBox(cbbFilterByPrinter, &printerNames);
  // Selecting from code reloads nothing.
  auto select = [this](QComboBox* combo, const std::string& text) {
    const int found = FindComboItem(combo, text);
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
  };
  select(cbbFilterByUser, userText);
  select(cbbFilterByPrinter, printerText);
}

int32_t TStatdeskMainForm::FindComboItem(QComboBox* combo, const std::string& text) const {
  const QString wanted = QString::fromStdString(text);
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

#include "TStatdeskMainForm.h"

#include <algorithm>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "AnchorKeeper.h"
#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "CurrencyText.h"
#include "Exception.h"
#include "JobColumns.h"
#include "JobTableIndex.h"
#include "JobTotalsReader.h"
#include "ServerFields.h"
#include "StatdeskGlobals.h"
#include "TCGauge.h"
#include "TDBGrid.h"
#include "TJvBalloonHint.h"
#include "TJvXPBar.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"
#include "CRefreshDataThread.h"
#include "TChart.h"
#include "UiThreadCall.h"
// Network browser.
#include "ShowFormModal.h"
#include "TfrmBrowseForComputer.h"
#include "TExportForm.h"
#include "TextExportCommand.h"

// The name lists live from before the entry runs until after it returns, users first.
CDynamicStringsArray UserNamesList;
CDynamicStringsArray PrinterNamesList;

TStatdeskMainForm* StatdeskMainForm = nullptr;
CDataBaseUtils* DBUtils = nullptr;
CRemoteAccess* RemoteAccess = nullptr;
MESSAGE_BLOCK ServerMessageBlock{};
bool UsageGraphsFilled = false;
bool DistributionGraphsFilled = false;

namespace {

constexpr const char* kPrinted = "PrintedDocuments";
constexpr const char* kBlocked = "BlockedDocuments";

// A colour given as a VCL TColor value, 0x00BBGGRR.
QColor TColor(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
QString Css(const QColor& c) { return c.name(QColor::HexRgb); }

const QColor kFormColour = TColor(13922914);   // 98, 114, 212
const QColor kEditColour = TColor(16244694);   // 214, 223, 247
const QColor kPanelColour = TColor(15654101);  // 213, 220, 238

QFont SansSerif8() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

std::string Trim(const std::string& text) { return ServerFields::Trim(text); }

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// 9 pixels per character of the title plus 20.
int TitleWidth(const QString& title) { return 9 * static_cast<int>(title.size()) + 20; }

void Log(const std::string& line) { AppConfig->WriteDebugLog(line); }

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

std::string MonthText(const SYSTEMTIME& date) {
  char month[16];
  std::snprintf(month, sizeof month, "%04u-%02u", unsigned{date.wYear}, unsigned{date.wMonth});
  return month;
}

std::string DenialReason(const MESSAGE_BLOCK& block) {
  return std::string(block.DenialReason, strnlen(block.DenialReason, sizeof block.DenialReason));
}

// A size reply that names no file to fetch, with the server's reason.
class ServerRefusal : public Exception {
 public:
  ServerRefusal(const std::string& message, bool denied, std::string reason)
      : Exception(message), Denied(denied), Reason(std::move(reason)) {}
  bool Denied;
  std::string Reason;
};

// Reads the status of a size reply for the month: a denial (8), a file the server
// could not read (3), and no database (2, or an empty name) end the exchange.
void CheckSizeReply(const MESSAGE_BLOCK& reply, const SYSTEMTIME& date) {
  const std::string month = MonthText(date);
  switch (reply.Status) {
    case FETCHKIT_STATUS_OK:
      if (reply.DBFileName[0] != '\0') return;
      [[fallthrough]];
    case FETCHKIT_STATUS_NO_FILE:
      throw ServerRefusal("The server has no database for " + month + ".", false, {});
    case FETCHKIT_STATUS_ACCESS_DENIED:
      throw ServerRefusal("The server denied access to " + month + ". Reason: " + DenialReason(reply), true,
                          DenialReason(reply));
    case FETCHKIT_STATUS_SERVER_ERROR:
      throw ServerRefusal("The server could not read its database for " + month + ".", false, {});
    default:
      throw ServerRefusal("The server answered the question about " + month + " with status " +
                              std::to_string(reply.Status) + ".",
                          false, {});
  }
}

}  // namespace

TStatdeskMainForm::TStatdeskMainForm(QWidget* owner) : QWidget(owner) {
  // 1. The components of the window.
  CreateComponents();
  // 2. PreviousDBFile starts empty (member initialiser).
  // 3. Caption from the environment.
  setWindowTitle(QString::fromStdString(AppEnv->SoftwareName + " Vantagio Console" + " v " + AppEnv->Version));
  // 4. The calendar shows today.
  SYSTEMTIME today = Today();
  SetCalendarDate(today);
  // 5.-7. The database utilities and the remote access; copies open where they land.
  DBUtils = new CDataBaseUtils(AppEnv, AppConfig);
  RemoteAccess = new CRemoteAccess(AppEnv, DBUtils);
  DBUtils->DataFolder = RemoteAccess->ClientTempFolder;
  // 8.
  DownloadCounter = 0;
  // 9. The data module only reads. Its connection never asks for a login.
  CreateDataModule();
  frmDataModule->MainADOConnection->SetLoginPrompt(false);
  frmDataModule->PrintedADOQuery->SetLockType(ltReadOnly);
  frmDataModule->BlockedADOQuery->SetLockType(ltReadOnly);
  frmDataModule->TotalsADOQuery->SetLockType(ltReadOnly);
  frmDataModule->MainADOConnection->SetMode(cmRead);
  // 10. The grids over their data sources.
  PrintedDataSource = frmDataModule->PrintedADOQuery;
  BlockedDataSource = frmDataModule->BlockedADOQuery;
  dbgPrintedDocuments->SetDataSource(PrintedDataSource);
  dbgBlockedDocuments->SetDataSource(BlockedDataSource);
}

TStatdeskMainForm::~TStatdeskMainForm() {
  // A refresh still running ends before the objects it uses go.
  EndRefreshWorker();
  // A failure may not leave a destructor: it is logged and the destruction goes on.
  try {
    FormDestroy(this);
  } catch (const Exception& e) {
    if (AppConfig) AppConfig->WriteDebugLog("TStatdeskMainForm::FormDestroy failed. Message = " + e.Message());
  }
  if (StatdeskMainForm == this) StatdeskMainForm = nullptr;
}

// ---------------------------------------------------------------------------------------
// Components

void TStatdeskMainForm::CreateComponents() {
  setObjectName(QStringLiteral("StatdeskMainForm"));
  setFont(SansSerif8());
  resize(731, 731);
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kFormColour);
  setPalette(pal);
  formAnchors_ = new AnchorKeeper(this, QSize(731, 731));

  const QString editStyle =
      QStringLiteral("QLineEdit { background: %1; color: blue; border: 1px solid %2; padding: 0 2px; }"
                     "QLineEdit:focus { border: 1px solid #1c2a8c; }")
          .arg(Css(kEditColour), Css(TColor(0xB05A3C)));
  const QString flatButtonStyle =
      QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 2px; background: transparent; }"
                     "QToolButton:hover { border: 1px solid %1; background: %2; }"
                     "QToolButton:pressed { background: %3; }")
          .arg(Css(kEditColour), Css(TColor(0xC8805A)), Css(TColor(0x9C5A3C)));

  btnBrowseNetwork = new QToolButton(this);
  btnBrowseNetwork->setObjectName(QStringLiteral("btnBrowseNetwork"));
  btnBrowseNetwork->setAutoRaise(true);
  btnBrowseNetwork->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  btnBrowseNetwork->setStyleSheet(flatButtonStyle);
  btnBrowseNetwork->setGeometry(196, 32, 30, 22);
  connect(btnBrowseNetwork, &QToolButton::clicked, this, [this] { btnBrowseNetworkClick(btnBrowseNetwork); });

  sbConnect = new QToolButton(this);
  sbConnect->setObjectName(QStringLiteral("sbConnect"));
  sbConnect->setAutoRaise(true);
  sbConnect->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  sbConnect->setStyleSheet(flatButtonStyle);
  sbConnect->setGeometry(421, 32, 30, 21);
  sbConnect->setEnabled(false);
  connect(sbConnect, &QToolButton::clicked, this, [this] { sbConnectClick(sbConnect); });

  deStaticticsDBDateEdit = new QCalendarWidget(this);
  deStaticticsDBDateEdit->setObjectName(QStringLiteral("deStaticticsDBDateEdit"));
  deStaticticsDBDateEdit->setGeometry(454, 24, 191, 161);
  deStaticticsDBDateEdit->setEnabled(false);
  deStaticticsDBDateEdit->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  deStaticticsDBDateEdit->setToolTip(
      QStringLiteral("You always can choose another date for viewing \nstatistics using < or > Date Picker buttons"));
  {
    // Background, text, title background and month background: all the window colour.
    QPalette cal = deStaticticsDBDateEdit->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                      QPalette::Highlight})
      cal.setColor(role, kFormColour);
    cal.setColor(QPalette::WindowText, Qt::white);
    cal.setColor(QPalette::Text, Qt::white);
    cal.setColor(QPalette::ButtonText, Qt::white);
    deStaticticsDBDateEdit->setPalette(cal);
    deStaticticsDBDateEdit->setStyleSheet(
        QStringLiteral("QWidget#qt_calendar_navigationbar { background-color: %1; min-height: 31px;"
                       " max-height: 31px; }"
                       "QToolButton { color: white; background: transparent; border: none; font-weight: bold;"
                       " padding: 1px 4px; }"
                       "QToolButton:hover { background: %2; border-radius: 2px; }"
                       "QToolButton:disabled { color: %3; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(Css(kFormColour), Css(TColor(0xC8805A)), Css(TColor(0xE0C8B8))));
  }
  connect(deStaticticsDBDateEdit, &QCalendarWidget::currentPageChanged, this,
          [this](int year, int month) { OnCalendarPageChanged(year, month); });
  connect(deStaticticsDBDateEdit, &QCalendarWidget::clicked, this, [this](QDate) {
    if (!settingCalendar_) deStaticticsDBDateEditClick(deStaticticsDBDateEdit);
  });

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  Pages->setTabPosition(QTabWidget::West);
  Pages->setDocumentMode(true);
  Pages->tabBar()->hide();  // the tab strip lies outside the window; the bar switches pages
  Pages->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; }"));
  formAnchors_->Add(Pages, QRect(-23, 55, 757, 693),
                    AnchorKeeper::Left | AnchorKeeper::Top | AnchorKeeper::Right | AnchorKeeper::Bottom);
  TabStatisticsTables = new QWidget;
  TabStatisticsTables->setObjectName(QStringLiteral("TabStatisticsTables"));
  TabUsage = new QWidget;
  TabUsage->setObjectName(QStringLiteral("TabUsage"));
  TabJobsDistribution = new QWidget;
  TabJobsDistribution->setObjectName(QStringLiteral("TabJobsDistribution"));
  for (QWidget* page : {TabStatisticsTables, TabUsage, TabJobsDistribution}) {
    page->setAutoFillBackground(true);
    QPalette pp = page->palette();
    pp.setColor(QPalette::Window, kFormColour);
    page->setPalette(pp);
  }
  Pages->addTab(TabStatisticsTables, QStringLiteral("General Statistics"));
  Pages->addTab(TabUsage, QStringLiteral("Printers Usage"));
  Pages->addTab(TabJobsDistribution, QStringLiteral("Jobs Distribution"));
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = Pages->widget(index);
    if (page == TabStatisticsTables) TabStatisticsTablesShow(TabStatisticsTables);
    else if (page == TabUsage) TabUsageShow(TabUsage);
    else if (page == TabJobsDistribution) TabJobsDistributionShow(TabJobsDistribution);
  });

  teServerToConnect = new QLineEdit(QStringLiteral("localhost"), this);
  teServerToConnect->setObjectName(QStringLiteral("teServerToConnect"));
  teServerToConnect->setStyleSheet(editStyle);
  teServerToConnect->setGeometry(3, 32, 190, 20);
  connect(teServerToConnect, &QLineEdit::textChanged, this,
          [this](const QString&) { teServerToConnectChange(teServerToConnect); });

  lblServicePort = MakeLabelPanel(this, QStringLiteral("Service Port"));
  lblServicePort->setObjectName(QStringLiteral("lblServicePort"));
  lblServicePort->setGeometry(229, 32, 93, 20);

  teRemoteAccessPort = new QLineEdit(QStringLiteral("8099"), this);
  teRemoteAccessPort->setObjectName(QStringLiteral("teRemoteAccessPort"));
  teRemoteAccessPort->setStyleSheet(editStyle);
  teRemoteAccessPort->setGeometry(324, 32, 93, 20);
  connect(teRemoteAccessPort, &QLineEdit::textChanged, this,
          [this](const QString&) { teRemoteAccessPortChange(teRemoteAccessPort); });

  JvXPBarMode = new TJvXPBar(this);
  JvXPBarMode->setObjectName(QStringLiteral("JvXPBarMode"));
  JvXPBarMode->SetCaption(QStringLiteral("View Mode"));
  JvXPBarMode->AddItem(QStringLiteral("General Statistics"));
  JvXPBarMode->AddItem(QStringLiteral("Printers Usage"));
  JvXPBarMode->AddItem(QStringLiteral("Jobs Distribution"));
  JvXPBarMode->SetHeaderHeight(35);
  JvXPBarMode->setGeometry(2, -4, 191, 35);
  JvXPBarMode->SetCollapsed(true);
  connect(JvXPBarMode, &TJvXPBar::MouseEnter, this, [this] { JvXPBarModeMouseEnter(JvXPBarMode); });
  connect(JvXPBarMode, &TJvXPBar::MouseLeave, this, [this] { JvXPBarModeMouseLeave(JvXPBarMode); });
  connect(JvXPBarMode, &TJvXPBar::ItemClicked, this, [this](int index) {
    if (index == 0) JvXPBarModeItems0Click(JvXPBarMode);
    else if (index == 1) JvXPBarModeItems1Click(JvXPBarMode);
    else if (index == 2) JvXPBarModeItems2Click(JvXPBarMode);
  });

  JvBalloonHint1 = new TJvBalloonHint(this);
  JvBalloonHint1->setObjectName(QStringLiteral("JvBalloonHint1"));
  JvBalloonHint1->SetHeader(QStringLiteral("Information:"));
  JvBalloonHint1->SetIcon(TJvBalloonHint::Icon::Info);
  JvBalloonHint1->SetShowCloseButton(true);
  JvBalloonHint1->SetApplicationHint(true);

  RefreshStatsTimer = new QTimer(this);
  RefreshStatsTimer->setObjectName(QStringLiteral("RefreshStatsTimer"));
  RefreshStatsTimer->setInterval(10000);
  connect(RefreshStatsTimer, &QTimer::timeout, this, [this] { RefreshStatsTimerTimer(RefreshStatsTimer); });

  CommonTimer = new QTimer(this);
  CommonTimer->setObjectName(QStringLiteral("CommonTimer"));
  connect(CommonTimer, &QTimer::timeout, this, [this] { CommonTimerTimer(CommonTimer); });

  TCPClient.Port = 8099;
  TCPClient.ReceiveBufferSize = 1024;

  CreateMenus();

  ExportDialog = new QFileDialog(this);
  ExportDialog->setObjectName(QStringLiteral("ExportDialog"));
  ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
  ExportDialog->setNameFilters({QStringLiteral("XML Files (*.xml)"),
                                QStringLiteral("Comma separated values files (*.csv)"),
                                QStringLiteral("Hypertext documents files (*.html)")});
  ExportDialog->selectFile(QStringLiteral("export.xml"));

  CreateStatisticsPage();
  CreateGraphPages();
  formAnchors_->Apply();

  // In the centre of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

QLabel* TStatdeskMainForm::MakeLabelPanel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: blue; border: 1px solid %2; }")
                           .arg(Css(kPanelColour), Css(TColor(0xB07C5A))));
  return label;
}

QLabel* TStatdeskMainForm::MakeValuePanel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("0"), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: #000080; font-weight: bold; border: 1px solid %2; }")
          .arg(Css(kEditColour), Css(TColor(0xB07C5A))));
  return label;
}

void TStatdeskMainForm::CreateMenus() {
  auto makeMenu = [this](const char* name, int tag, QAction*& columns, QAction*& exportTo, QAction*& xml,
                         QAction*& csv, QAction*& html, QAction*& excel) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(name));
    columns = menu->addAction(QStringLiteral("Change columns"));
    columns->setData(0);
    menu->addSeparator();
    QMenu* sub = menu->addMenu(QStringLiteral("Export data to:"));
    exportTo = sub->menuAction();
    exportTo->setData(0);
    xml = sub->addAction(QStringLiteral("XML File"));
    csv = sub->addAction(QStringLiteral("CSV File"));
    html = sub->addAction(QStringLiteral("HTML File"));
    excel = sub->addAction(QStringLiteral("Microsoft Excel"));
    xml->setData(tag);
    csv->setData(tag);
    html->setData(tag);
    excel->setData(0);
    connect(columns, &QAction::triggered, this, [this, columns] { OnMenuChangeColumnsClick(columns); });
    connect(xml, &QAction::triggered, this, [this, xml] { XMLFile1Click(xml); });
    connect(csv, &QAction::triggered, this, [this, csv] { OnExportAsCSV(csv); });
    connect(html, &QAction::triggered, this, [this, html] { OnExportToHTML(html); });
    return menu;
  };
  puMenuPrintedDocuments =
      makeMenu("puMenuPrintedDocuments", 0, Columns1, ExportDataTo1, XMLFile1, CSV1, HTMLFile1, MicrosoftExcelPrinted);
  puMenuBlockedDocuments =
      makeMenu("puMenuBlockedDocuments", 1, MenuItem1, MenuItem3, MenuItem4, MenuItem6, MenuItem5, MicrosoftExcelBlocked);
  puMenuBlockedDocuments->setProperty("Tag", 1);
  connect(MicrosoftExcelPrinted, &QAction::triggered, this,
          [this] { MicrosoftExcelPrintedClick(MicrosoftExcelPrinted); });
  connect(MicrosoftExcelBlocked, &QAction::triggered, this,
          [this] { MicrosoftExcelBlockedClick(MicrosoftExcelBlocked); });
}

void TStatdeskMainForm::CreateStatisticsPage() {
  QWidget* page = TabStatisticsTables;
  // Page coordinates: the page starts 23 pixels left of the window, under the hidden
  // tab strip, so what shows begins at x = 25 (the window's x = 2).
  pageAnchors_ = new AnchorKeeper(page, QSize(757, 693));
  constexpr int L = AnchorKeeper::Left, T = AnchorKeeper::Top, R = AnchorKeeper::Right, B = AnchorKeeper::Bottom;
  constexpr int x0 = 25, w = 727;

  lblPrintedDocuments = MakeLabelPanel(page, QStringLiteral("Printed Documents"));
  pageAnchors_->Add(lblPrintedDocuments, QRect(x0, 4, 130, 20), L | T);
  tpAllDocuments2 = MakeValuePanel(page);
  tpAllDocuments2->setObjectName(QStringLiteral("tpAllDocuments2"));
  pageAnchors_->Add(tpAllDocuments2, QRect(x0 + 132, 4, 60, 20), L | T);

  sbColunmns = new QToolButton(page);
  sbColunmns->setObjectName(QStringLiteral("sbColunmns"));
  sbColunmns->setText(QStringLiteral("Columns"));
  sbColunmns->setAutoRaise(true);
  sbColunmns->setCursor(Qt::PointingHandCursor);
  sbColunmns->setToolTip(QStringLiteral("Press this button and choose the columns necessary to you from the list."));
  sbColunmns->setStyleSheet(
      QStringLiteral("QToolButton { color: rgb(214, 220, 255); font-weight: bold; border: 1px solid transparent;"
                     " background: transparent; }"
                     "QToolButton:hover { border: 1px solid rgb(214, 220, 255); border-radius: 2px; }"));
  pageAnchors_->Add(sbColunmns, QRect(x0 + 196, 4, 70, 20), L | T);
  connect(sbColunmns, &QToolButton::clicked, this, [this] { sbColunmnsClick(sbColunmns); });

  lblFilterByUser = MakeLabelPanel(page, QStringLiteral("User"));
  pageAnchors_->Add(lblFilterByUser, QRect(x0 + 290, 4, 46, 20), L | T);
  cbbFilterByUser = new QComboBox(page);
  cbbFilterByUser->setObjectName(QStringLiteral("cbbFilterByUser"));
  pageAnchors_->Add(cbbFilterByUser, QRect(x0 + 338, 4, 160, 20), L | T);
  lblFilterByPrinter = MakeLabelPanel(page, QStringLiteral("Printer"));
  pageAnchors_->Add(lblFilterByPrinter, QRect(x0 + 504, 4, 56, 20), L | T);
  cbbFilterByPrinter = new QComboBox(page);
  cbbFilterByPrinter->setObjectName(QStringLiteral("cbbFilterByPrinter"));
  pageAnchors_->Add(cbbFilterByPrinter, QRect(x0 + 562, 4, 165, 20), L | T);
  const QString comboStyle =
      QStringLiteral("QComboBox { background: %1; color: blue; border: 1px solid %2; padding: 0 4px; }"
                     "QComboBox QAbstractItemView { background: white; color: blue; selection-background-color: %3; }")
          .arg(Css(kEditColour), Css(TColor(0xB05A3C)), Css(TColor(0xEBA77C)));
  for (QComboBox* combo : {cbbFilterByUser, cbbFilterByPrinter}) {
    combo->setEditable(false);  // a drop-down list: only the list's names can be chosen
    combo->setStyleSheet(comboStyle);
    connect(combo, &QComboBox::activated, this, [this, combo](int) { OnStatisticsFilterChange(combo); });
  }

  const QString gridHint = QStringLiteral(
      "The tables columns visibility is configurable. You can leave only \n"
      "those columns which represent for you interest. For this purpose \n"
      "press \"Columns\" button and choose the columns necessary to \n"
      "you from the list.");

  dbgPrintedDocuments = new TDBGrid(page);
  dbgPrintedDocuments->AddJobColumns(false);
  dbgPrintedDocuments->SetAlwaysShowSelection(true);
  dbgPrintedDocuments->setObjectName(QStringLiteral("dbgPrintedDocuments"));
  dbgPrintedDocuments->setToolTip(gridHint);
  pageAnchors_->Add(dbgPrintedDocuments, QRect(x0, 26, w, 398), L | T | R | B);

  lblBlockedDocuments = MakeLabelPanel(page, QStringLiteral("Blocked Documents"));
  pageAnchors_->Add(lblBlockedDocuments, QRect(x0, 428, 130, 20), L | B);
  tpAllBlockedDocuments = MakeValuePanel(page);
  tpAllBlockedDocuments->setObjectName(QStringLiteral("tpAllBlockedDocuments"));
  pageAnchors_->Add(tpAllBlockedDocuments, QRect(x0 + 132, 428, 60, 20), L | B);

  dbgBlockedDocuments = new TDBGrid(page);
  dbgBlockedDocuments->AddJobColumns(true);
  dbgBlockedDocuments->SetAlwaysShowSelection(false);
  dbgBlockedDocuments->setObjectName(QStringLiteral("dbgBlockedDocuments"));
  dbgBlockedDocuments->setToolTip(gridHint);
  pageAnchors_->Add(dbgBlockedDocuments, QRect(x0, 450, w, 174), L | R | B);

  dbgPrintedDocuments->SetPopupMenu(puMenuPrintedDocuments);
  dbgBlockedDocuments->SetPopupMenu(puMenuBlockedDocuments);

  // Totals: two rows of label and value panels under the blocked grid.
  struct Cell {
    QLabel** label;
    const char* text;
    int labelWidth;
    QLabel** value;
    int valueWidth;
    const char* name;
  };
  QRect gaugeRect;
  auto row = [&](int y, std::initializer_list<Cell> cells) {
    int x = x0;
    for (const Cell& c : cells) {
      *c.label = MakeLabelPanel(page, QString::fromLatin1(c.text));
      pageAnchors_->Add(*c.label, QRect(x, y, c.labelWidth, 20), L | B);
      x += c.labelWidth + 1;
      if (c.value) {
        *c.value = MakeValuePanel(page);
        (*c.value)->setObjectName(QString::fromLatin1(c.name));
        pageAnchors_->Add(*c.value, QRect(x, y, c.valueWidth, 20), L | B);
      } else {
        gaugeRect = QRect(x, y, c.valueWidth, 20);
      }
      x += c.valueWidth + 4;
    }
  };
  row(629, {{&lblUsers, "Users", 50, &tpAllUsers, 60, "tpAllUsers"},
            {&lblPrinters, "Printers", 60, &tpAllPrinters, 60, "tpAllPrinters"},
            {&lblDocuments, "Documents", 78, &tpAllDocuments, 70, "tpAllDocuments"},
            {&lblPages, "Pages", 50, &tpAllPages, 72, "tpAllPages"},
            {&lblColorDocuments, "Color Documents", 112, &tpColorDocuments, 70, "tpColorDocuments"}});
  row(651, {{&lblColorPages, "Color Pages", 80, &tpAllColorPages, 60, "tpAllColorPages"},
            {&lblColorPrinting, "Color Printing", 96, nullptr, 120, nullptr},
            {&lblCostsSpent, "Costs Spent", 80, &tpCostsSpent, 92, "tpCostsSpent"},
            {&lblCostsSaved, "Costs Saved", 80, &tpCostsSaved, 92, "tpCostsSaved"}});
  cgColorPrinting = new TCGauge(page);
  cgColorPrinting->setObjectName(QStringLiteral("cgColorPrinting"));
  pageAnchors_->Add(cgColorPrinting, gaugeRect, L | B);

  // The chooser: hidden, under the "Columns" button and over the grids.
  clbColunms = new QListWidget(page);
  clbColunms->setObjectName(QStringLiteral("clbColunms"));
  clbColunms->setFrameShape(QFrame::NoFrame);
  clbColunms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clbColunms->setTextElideMode(Qt::ElideRight);
  {
    QFont small = clbColunms->font();
    small.setPointSize(7);
    clbColunms->setFont(small);
  }
  clbColunms->setCursor(Qt::PointingHandCursor);
  clbColunms->setToolTip(QStringLiteral("Choose the columns necessary to you from the list."));
  clbColunms->setStyleSheet(QStringLiteral(
      "QListWidget { background: white; color: rgb(0, 102, 204); border: 1px solid rgb(124, 167, 235); }"));
  // All 27 rows fit in its height without scrolling: each row gets an equal share of
  // the inside (within its 1-pixel border), which the 7-point text and box fit in.
  const QSize chooserSize(132, 365);
  const int rowHeight = (chooserSize.height() - 2) / JobColumns::ChooserItemCount;
  clbColunms->setUniformItemSizes(true);
  for (const char* item : JobColumns::ChooserItems()) {
    auto* entry = new QListWidgetItem(QString::fromLatin1(item), clbColunms);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    entry->setCheckState(Qt::Checked);
    entry->setSizeHint(QSize(chooserSize.width() - 2, rowHeight));
  }
  pageAnchors_->Add(clbColunms, QRect(QPoint(x0 + 196, 26), chooserSize), L | T);
  clbColunms->hide();
  clbColunms->installEventFilter(this);
  connect(clbColunms, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!applyingColumns_) clbColunmsClickCheck(clbColunms);
  });
}

// ---------------------------------------------------------------------------------------
// Window events

void TStatdeskMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TStatdeskMainForm::closeEvent(QCloseEvent* event) {
  FormClose(this);
  event->accept();
  // A refresh's exchange ends now rather than at its time-out: the process can end.
  StopRefreshing();
}

bool TStatdeskMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == clbColunms && event->type() == QEvent::FocusOut && clbColunms->isVisible()) {
    // Only a move of the focus to another control closes it; a pop-up menu or another
    // window taking the focus (a message box, another program) leaves it open.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) clbColunmsExit(clbColunms);
  }
  return QWidget::eventFilter(watched, event);
}

void TStatdeskMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The focus moved to another control while another window was active (a road gives
  // it to the grids under its progress box): the chooser closes when the window is
  // active again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && clbColunms->isVisible() &&
      focusWidget() != clbColunms)
    clbColunmsExit(clbColunms);
}

void TStatdeskMainForm::FormShow(QObject*) {
  // 1.
  Pages->setCurrentWidget(TabStatisticsTables);
  // 2.
  AppConfig->ReadVantagioClientConfig();
  // 3.
  SYSTEMTIME today = Today();
  SetCalendarDate(today);
  // 4. Setting a different text runs the field's change handler.
  teServerToConnect->setText(QString::fromUtf8(AppConfig->ServerToConnect));
  teRemoteAccessPort->setText(QString::number(AppConfig->RemoteAccessPort));
  // 5. The change rule once more, then the calendar waits for a connection.
  sbConnect->setEnabled(!Trim(Text(teServerToConnect)).empty());
  deStaticticsDBDateEdit->setEnabled(false);
  // 6.
  ApplyColumnVisibility();
  // 7.
  ApplyColumnWidths();
}

void TStatdeskMainForm::ApplyColumnWidths() {
  for (int i = 0; i < dbgPrintedDocuments->ColumnCount(); ++i) {
    dbgPrintedDocuments->SetColumnWidth(i, TitleWidth(dbgPrintedDocuments->ColumnTitle(i)));
    if (i < dbgBlockedDocuments->ColumnCount())
      dbgBlockedDocuments->SetColumnWidth(i, TitleWidth(dbgBlockedDocuments->ColumnTitle(i)));
  }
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
// Column chooser

void TStatdeskMainForm::ApplyColumnVisibility() {
  applyingColumns_ = true;
  for (int k = 0; k < JobColumns::ChooserItemCount; ++k) {
    const bool on = AppConfig->ColumnFlags[k];
    clbColunms->item(k)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    const int column = JobColumns::ColumnOfItem(k);
    if (JobColumns::ItemActsOnPrinted(k)) dbgPrintedDocuments->SetColumnVisible(column, on);
    dbgBlockedDocuments->SetColumnVisible(column, on);
  }
  applyingColumns_ = false;
}

void TStatdeskMainForm::TabStatisticsTablesShow(QObject*) { ApplyColumnVisibility(); }

void TStatdeskMainForm::sbColunmnsClick(QObject*) {
  if (clbColunms->isVisible()) {
    clbColunms->hide();
    return;
  }
  ApplyColumnVisibility();
  clbColunms->show();
  clbColunms->raise();
  if (Pages->currentWidget() == TabStatisticsTables) clbColunms->setFocus(Qt::OtherFocusReason);
  repaint();
}

void TStatdeskMainForm::OnMenuChangeColumnsClick(QObject* Sender) { sbColunmnsClick(Sender); }

void TStatdeskMainForm::clbColunmsExit(QObject*) {
  clbColunms->hide();
  repaint();
}

void TStatdeskMainForm::clbColunmsClickCheck(QObject*) {
  for (int k = 0; k < JobColumns::ChooserItemCount; ++k)
    AppConfig->ColumnFlags[k] = clbColunms->item(k)->checkState() == Qt::Checked;
  ApplyColumnVisibility();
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

void TStatdeskMainForm::FocusGrids() {
  // A grid on a hidden page cannot take the focus: skipped while another page shows.
  if (Pages->currentWidget() != TabStatisticsTables) return;
  dbgBlockedDocuments->setFocus(Qt::OtherFocusReason);
  dbgPrintedDocuments->setFocus(Qt::OtherFocusReason);
}

bool TStatdeskMainForm::MonthLoaded() const {
  return frmDataModule->PrintedADOQuery->Active() || frmDataModule->BlockedADOQuery->Active();
}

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
  if (DeferWhileRefreshing(ConnectRoad, [this] { sbConnectClick(sbConnect); })) return;
  const UiLoadScope load(uiLoads_);
  const std::string server = Text(teServerToConnect);
  // 1. Host and port; a port that is not valid ends the road before anything else.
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
  // 2.
  Log("--- Begin of connection section ---.");
  // 3.
  try {
    TCPClient.Connect();
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't connect to Tallivex on " + server + "! Please, check server name and try again!");
    return;
  }
  // 4.
  try {
    RemoteAccess->SendCommand(FETCHKIT_ACCESS_REQUEST, &TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
  } catch (const Exception&) {
    ShowErrorBox("Connection Error!", "Can't receive information from Tallivex on " + server +
                                          "! Please, check your network connection and try again!");
    TCPClient.Disconnect();
    return;
  }
  // 5.
  TCPClient.Disconnect();
  if (ServerMessageBlock.Status == FETCHKIT_STATUS_ACCESS_DENIED) {
    ShowDenialBox(server, DenialReason(ServerMessageBlock));
    return;
  }
  // 6.
  sbConnect->setEnabled(false);
  deStaticticsDBDateEdit->setEnabled(false);
  ServerMessageBlock.RequestDate = CalendarDate();
  Log("Connection to the " + server + " established.");
  // 7.
  ShowProgressBox("Receiving data", "Receiving data, please wait...");
  // 8. and 9.
  if (!LoadMonth(server, "sbConnectClick")) {
    RestoreAfterFailedExchange(true);
    return;
  }
  // 10.
  CloseMessageBox();
  Log("--- End of table section ---.");
  // 11.
  UsageGraphsFilled = false;
  DistributionGraphsFilled = false;
  deStaticticsDBDateEdit->setEnabled(true);
  RefreshStatsTimer->start();
}

void TStatdeskMainForm::ShowDenialBox(const std::string& server, const std::string& reason) {
  ShowErrorBox("Access Denied!", "You can't receive information from the Tallivex on " + server + "! Reason: " + reason +
                                     "Please, ask your system administrator about your access rights then try again!");
}

bool TStatdeskMainForm::LoadMonth(const std::string& server, const char* road) {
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
    Log(std::string("TStatdeskMainForm::") + road + " failed. Message = " + e.Message());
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

void TStatdeskMainForm::ResetStatisticsPanels() {
  for (QLabel* panel : {tpAllDocuments2, tpAllBlockedDocuments, tpAllUsers, tpAllPrinters, tpAllDocuments, tpAllPages,
                        tpColorDocuments, tpAllColorPages, tpCostsSpent, tpCostsSaved})
    panel->setText(QStringLiteral("0"));
  const TCGauge preset(nullptr);
  cgColorPrinting->SetProgress(0);
  cgColorPrinting->SetMaxValue(preset.MaxValue());
  cgColorPrinting->SetProgress(preset.Progress());
  UsageGraphsFilled = false;
  DistributionGraphsFilled = false;
}

void TStatdeskMainForm::deStaticticsDBDateEditClick(QObject*) {
  if (DeferWhileRefreshing(CalendarRoad, [this] { deStaticticsDBDateEditClick(deStaticticsDBDateEdit); })) return;
  const UiLoadScope load(uiLoads_);
  // 1.
  SYSTEMTIME today = Today();
  const SYSTEMTIME date = CalendarDate();
  // 2. A later month of this year: back to today, nothing else.
  if (date.wMonth > today.wMonth && date.wYear == today.wYear) {
    SetCalendarDate(today);
    return;
  }
  const std::string server = Text(teServerToConnect);
  // 3.
  Pages->setCurrentWidget(TabStatisticsTables);
  sbConnect->setEnabled(false);
  deStaticticsDBDateEdit->setEnabled(false);
  // 4.
  ShowProgressBox("Receiving data", "Receiving data, please wait...");
  // 5.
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
  // 6.
  CloseMessageBox();
  ShowProgressBox("Processing data", "Processing data, please wait...");
  // 7. and 8.
  if (!LoadMonth(server, "deStaticticsDBDateEditClick")) {
    RestoreAfterFailedExchange(true);
    return;
  }
  // 9.
  CloseMessageBox();
  UsageGraphsFilled = false;
  DistributionGraphsFilled = false;
  deStaticticsDBDateEdit->setEnabled(true);
}

bool TStatdeskMainForm::IsServerDataChanged() {
  // 1. and 2. The calendar and the queries are read on the UI thread.
  SYSTEMTIME date{}, today{};
  bool loaded = false;
  RunUiStep([&] {
    date = CalendarDate();
    today = Today();
    loaded = MonthLoaded();
  });
  ServerMessageBlock.RequestDate = date;
  if (!loaded) return true;
  // 3.
  {
    TCPClient.Connect();
    DisconnectOnExit guard{TCPClient};
    RemoteAccess->GetDBFilesSize(&TCPClient, &ServerMessageBlock);
    RemoteAccess->ReadMessageBlock(&TCPClient, &ServerMessageBlock);
    Log("Requesting DB file " + std::string(ServerMessageBlock.DBFileName) +
        ", size = " + std::to_string(ServerMessageBlock.DBFileSize2) + ".");
  }
  CheckSizeReply(ServerMessageBlock, date);
  // 4. and 5. The copy in use, the calendar again and the loaded jobs: UI thread.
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
  // 6. The current month (by month number): the server's count against the jobs of
  // the copy in use, all of them, whatever filter the grids show.
  if (today.wMonth == date.wMonth) return jobs != ServerMessageBlock.RecordCount;
  // 7.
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
  // 1. The calendar is read on the UI thread.
  SYSTEMTIME kept{};
  RunUiStep([&] { kept = CalendarDate(); });
  ServerMessageBlock.RequestDate = kept;
  // 2.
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
  CheckSizeReply(ServerMessageBlock, kept);
  // 3. to 5. On the UI thread: no query may hold the copy in use; then the switch to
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
  // 6.
  uint32_t received = 0;
  {
    TCPClient.Connect();
    DisconnectOnExit guard{TCPClient};
    received = RemoteAccess->GetDBFile(&TCPClient, FETCHKIT_DB_FILE, RemoteAccess->ClientTempFolder + "/" + newFile,
                                       ServerMessageBlock.DBFileSize, kept);
  }
  // 7. The size that the download itself announced and brought.
  Log("File " + name + ", size = " + std::to_string(received) + " received now.");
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
  // 1.
  const SYSTEMTIME date = CalendarDate();
  const std::string connection = DBUtils->sdCreateMDBConnectionString(&date);
  // 2.
  printed->Close();
  printed->SQL.Clear();
  blocked->Close();
  blocked->SQL.Clear();
  // 3.
  printed->SetConnectionString(connection);
  blocked->SetConnectionString(connection);
  // 4.
  const StatisticsFilter filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
  lastFillFiltered_ = !filter.Empty();
  const std::string sqlPrinted = filter.JobsStatement(kPrinted);
  const std::string sqlBlocked = filter.JobsStatement(kBlocked);
  // The totals panel (step 10) reads both tables whole under the same filter: those
  // readings start now on threads of their own and run while the grids open.
  struct DropAhead {
    std::vector<std::unique_ptr<JobTotalsAhead>>& ahead;
    ~DropAhead() { ahead.clear(); }
  } dropAhead{totalsAhead_};
  for (const char* table : {kPrinted, kBlocked})
    totalsAhead_.push_back(
        std::make_unique<JobTotalsAhead>(connection, table, filter, WantsIndex(table, filter)));
  // 5.
  Log("TStatdeskMainForm::FillStatisticsPage, SQLPrinted = " + sqlPrinted + ".");
  Log("TStatdeskMainForm::FillStatisticsPage, SQLBlocked = " + sqlBlocked + ".");
  // 6.
  SetStatement(printed, sqlPrinted, filter);
  SetStatement(blocked, sqlBlocked, filter);
  // 7. and 8.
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
  // 9.
  FocusGrids();
  // 10.
  FillTotalsPanel();
}

void TStatdeskMainForm::OnStatisticsFilterChange(QObject*) {
  // A running refresh is about to replace the copy: the new filter applies after it.
  if (DeferWhileRefreshing(FilterChange, [this] { OnStatisticsFilterChange(this); })) return;
  const UiLoadScope load(uiLoads_);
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
    // 1.
    CDynamicStringsArray userNames, printerNames;
    int32_t users = 0, printers = 0, documents = 0, pages = 0, colorDocuments = 0, colorPages = 0;
    float cost = 0;
    // 2.
    SYSTEMTIME month = CalendarDate();
    month.wDay = 0;
    StatisticsFilter filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
    // 3.
    sdGetDBTotals(kPrinted, month, users, printers, documents, pages, colorDocuments, colorPages, cost, userNames,
                  printerNames, filter);
    // 4.
    tpAllUsers->setText(QString::number(users));
    tpAllPrinters->setText(QString::number(printers));
    tpAllDocuments->setText(QString::number(documents));
    tpAllDocuments2->setText(QString::number(documents));
    tpAllPages->setText(QString::number(pages));
    tpColorDocuments->setText(QString::number(colorDocuments));
    tpAllColorPages->setText(QString::number(colorPages));
    // 5.
    cgColorPrinting->SetMaxValue(pages);
    cgColorPrinting->SetProgress(colorPages);
    // 6.
    tpCostsSpent->setText(QString::fromStdString(CurrencyText::Format(cost)));
    // 7.
    cost = 0;
    filter = BuildStatisticsFilter(ComboText(cbbFilterByUser), ComboText(cbbFilterByPrinter));
    sdGetDBTotals(kBlocked, month, users, printers, documents, pages, colorDocuments, colorPages, cost, userNames,
                  printerNames, filter);
    tpCostsSaved->setText(QString::fromStdString(CurrencyText::Format(cost)));
    // 8. The copy that the last download replaced; never the folder, never the copy in use.
    if (CRemoteAccess::IsPlainFileName(PreviousDBFile) && PreviousDBFile != DBUtils->CurrentDBFile) {
      std::error_code ignored;
      std::filesystem::remove(RemoteAccess->ClientTempFolder + "/" + PreviousDBFile, ignored);
    }
    // 9. The lists go with the scope.
  } catch (...) {
    // Ignored: the later panels keep their captions and the old copy stays.
  }
}

void TStatdeskMainForm::FillStatisticsComboBoxes() {
  // 1.
  const std::string userText = ComboText(cbbFilterByUser);
  const std::string printerText = ComboText(cbbFilterByPrinter);
  // 2.
  CDynamicStringsArray userNames, printerNames;
  SYSTEMTIME month = CalendarDate();
  month.wDay = 0;
  // 3.
  DBUtils->sdGetUserNamesFromDB(kPrinted, &month, &userNames);
  DBUtils->sdGetPrinterNamesFromDB(kPrinted, &month, &printerNames);
  // 4.
  Log("TStatdeskMainForm::FillStatisticsComboBoxes, Users = " + std::to_string(userNames.Count) + ".");
  Log("TStatdeskMainForm::FillStatisticsComboBoxes, Printers = " + std::to_string(printerNames.Count) + ".");
  // 5.
  DBUtils->LoadUserOrPrinterStringsToComdoBox(cbbFilterByUser, &userNames);
  DBUtils->LoadUserOrPrinterStringsToComdoBox(cbbFilterByPrinter, &printerNames);
  // 6. Selecting from code reloads nothing.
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

// ---------------------------------------------------------------------------------------
// Refresh worker, view-mode bar, usage graphs and distribution pies

void TStatdeskMainForm::CreateGraphPages() {
  constexpr int L = AnchorKeeper::Left, T = AnchorKeeper::Top, R = AnchorKeeper::Right, B = AnchorKeeper::Bottom;
  // Page coordinates start under the hidden tab strip, as on the statistics page.
  constexpr int x0 = 24;
  auto make = [](TChart::Style style, QWidget* page, const char* name, const char* title) {
    auto* chart = new TChart(style, page);
    chart->setObjectName(QString::fromLatin1(name));
    chart->SetTitle(QString::fromLatin1(title));
    return chart;
  };

  usageAnchors_ = new AnchorKeeper(TabUsage, QSize(757, 693));
  tchPrintJobByDay = make(TChart::Style::Days, TabUsage, "tchPrintJobByDay", "Print Jobs by Day");
  tchUsersByDay = make(TChart::Style::Days, TabUsage, "tchUsersByDay", "Users by Day");
  tchPrintJobsByPrinter = make(TChart::Style::Days, TabUsage, "tchPrintJobsByPrinter", "Print Jobs by Printer");
  tchPrintJobsByUser = make(TChart::Style::Days, TabUsage, "tchPrintJobsByUser", "Print Jobs by User");
  const int tops[] = {2, 145, 287, 430};
  TChart* usage[] = {tchPrintJobByDay, tchUsersByDay, tchPrintJobsByPrinter, tchPrintJobsByUser};
  for (int i = 0; i < 4; ++i) usageAnchors_->Add(usage[i], QRect(x0 + 1, tops[i], 727, 140), L | T | R);

  constexpr uint32_t red = 0x0000FF, lime = 0x00FF00;
  for (auto [chart, fast, bars] : {std::tuple{tchPrintJobByDay, "FastLineSeries1", "LineSeries1"},
                                   std::tuple{tchUsersByDay, "FastLineSeries2", "BarSeries1"}}) {
    ChartData& data = chart->Data();
    const int s0 = data.AddSeries(ChartData::Kind::FastLine, fast);
    data.SetShowInLegend(s0, false);
    data.AddSeries(ChartData::Kind::Bar, bars, red);
    chart->SetLegendVisible(false);
  }
  for (auto [chart, first, title] : {std::tuple{tchPrintJobsByPrinter, "Series8", "Printers..."},
                                     std::tuple{tchPrintJobsByUser, "LineSeries4", "Users..."}}) {
    ChartData& data = chart->Data();
    const int s0 = data.AddSeries(ChartData::Kind::Line, first, lime);
    data.SetTitle(s0, title);
    chart->SetLegendVisible(true);
  }

  distributionAnchors_ = new AnchorKeeper(TabJobsDistribution, QSize(757, 693));
  tchJobsByPrinter = make(TChart::Style::Pie, TabJobsDistribution, "tchJobsByPrinter", "Print Jobs by Printer");
  tchJobsByPrinter->Data().AddSeries(ChartData::Kind::Pie, "LineSeries2");
  distributionAnchors_->Add(tchJobsByPrinter, QRect(x0 + 1, 2, 808, 300), L | T | R);
  tchJobsByUser = make(TChart::Style::Pie, TabJobsDistribution, "tchJobsByUser", "Print Jobs by User");
  tchJobsByUser->Data().AddSeries(ChartData::Kind::Pie, "PieSeries1");
  distributionAnchors_->Add(tchJobsByUser, QRect(x0 - 78, 307, 808, 380), L | T | R | B);
  usageAnchors_->Apply();
  distributionAnchors_->Apply();
}

GraphSource TStatdeskMainForm::GraphData() {
  GraphSource source;
  source.Today = [this] { return Today(); };
  source.CalendarDate = [this] { return CalendarDate(); };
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

void TStatdeskMainForm::JvXPBarModeMouseEnter(QObject*) { JvXPBarMode->SetCollapsed(false); }
void TStatdeskMainForm::JvXPBarModeMouseLeave(QObject*) { JvXPBarMode->SetCollapsed(true); }

void TStatdeskMainForm::JvXPBarModeItems0Click(QObject*) {
  Pages->setCurrentWidget(TabStatisticsTables);
  JvXPBarMode->SetCollapsed(true);
}

void TStatdeskMainForm::JvXPBarModeItems1Click(QObject*) {
  // 1.
  Pages->setCurrentWidget(TabUsage);
  JvXPBarMode->SetCollapsed(true);
  repaint();
  // A running refresh may replace the copy under the counts: the fills follow its end.
  if (DeferWhileRefreshing(UsageFill, [this] {
        if (Pages->currentWidget() == TabUsage) JvXPBarModeItems1Click(JvXPBarMode);
      }))
    return;
  // 2.
  if (UsageGraphsFilled) return;
  const UiLoadScope load(uiLoads_);
  // 3.
  RefreshStatsTimer->stop();
  // 4.
  ShowProgressBox("Processing data", "Processing data, please wait...");
  // 5.
  try {
    FillPrintJobByDayGraph();
    repaint();
    FillUsersByDayGraph();
    repaint();
    FillPrintJobsByPrinterGraph();
    repaint();
    FillPrintJobsByUserGraph();
    repaint();
    UsageGraphsFilled = true;
  } catch (const Exception& e) {
    // 6.
    Log("TStatdeskMainForm::JvXPBarModeItems1Click failed. Message = " + e.Message());
  }
  // 7.
  if (!RefreshStatsTimer->isActive()) RefreshStatsTimer->start();
  CloseMessageBox();
}

void TStatdeskMainForm::JvXPBarModeItems2Click(QObject*) {
  // 1.
  Pages->setCurrentWidget(TabJobsDistribution);
  JvXPBarMode->SetCollapsed(true);
  repaint();
  if (DeferWhileRefreshing(DistributionFill, [this] {
        if (Pages->currentWidget() == TabJobsDistribution) JvXPBarModeItems2Click(JvXPBarMode);
      }))
    return;
  // 2.
  if (!DistributionGraphsFilled) {
    const UiLoadScope load(uiLoads_);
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
  // 3.
  if (!RefreshStatsTimer->isActive()) RefreshStatsTimer->start();
  CloseMessageBox();
}

void TStatdeskMainForm::RefreshStatsTimerTimer(QObject*) {
  // 1.
  const SYSTEMTIME today = Today();
  const SYSTEMTIME date = CalendarDate();
  // 2.
  if (Pages->currentWidget() != TabStatisticsTables) return;
  // 3. Month numbers only.
  if (date.wMonth != today.wMonth) return;
  // 4. Nor during a road or a graph fill, whose modal boxes run the event loop, nor
  // under any other modal window.
  if (RefreshRunning() || uiLoads_ > 0 || QApplication::activeModalWidget() || closing_) return;
  // 5.
  RefreshStatsTimer->stop();
  // 6.
  auto* worker = new CRefreshDataThread(true);
  worker->SetFreeOnTerminate(true);
  connect(worker, &QThread::finished, this, [this] { OnRefreshEnded(); });
  worker->Start();
}

bool TStatdeskMainForm::RefreshRunning() { return CRefreshDataThread::Running() > 0; }

void TStatdeskMainForm::RunUiStep(const std::function<void()>& step) {
  UiThreadCall::Run([this, &step] {
    if (closing_) throw Exception("The console window is closing.");
    step();
  });
}

void TStatdeskMainForm::FocusGridsAfterRefresh() { FocusGrids(); }

bool TStatdeskMainForm::DeferWhileRefreshing(int kind, std::function<void()> request) {
  if (!RefreshRunning() && deferred_.empty()) return false;
  for (auto& entry : deferred_) {
    if (entry.first == kind) {
      entry.second = std::move(request);
      return true;
    }
  }
  deferred_.emplace_back(kind, std::move(request));
  return true;
}

void TStatdeskMainForm::OnRefreshEnded() {
  if (closing_) return;
  // Not inside a road's modal box: the requests come after it.
  if (RefreshRunning() || uiLoads_ > 0) {
    QTimer::singleShot(50, this, [this] { OnRefreshEnded(); });
    return;
  }
  auto requests = std::move(deferred_);
  deferred_.clear();
  for (auto& request : requests) request.second();
}

void TStatdeskMainForm::StopRefreshing() {
  closing_ = true;
  deferred_.clear();
  if (RefreshStatsTimer) RefreshStatsTimer->stop();
  // Only a shutdown of the socket: the worker may be polling it, and closing it under
  // the worker is its own business.
  TCPClient.Cancel();
}

void TStatdeskMainForm::EndRefreshWorker() {
  StopRefreshing();
  // Its UI steps are refused from now on, but they must be served to be refused; its
  // exchange fails at once on the shut-down socket.
  while (RefreshRunning()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(2);
  }
}

// ---------------------------------------------------------------------------------------
// Exports of the job grids: XML, CSV and HTML files, and the Excel workbook. Their
// failures are not caught here: they go to the handling of exceptions that escape an
// event handler (a CSV or HTML file that cannot be written is only logged, by the
// export command).

namespace {
void RunTextExport(TStatdeskMainForm& form, QObject* sender, TextExportFormat format) {
  TextExportCommand::Run(*form.ExportDialog, AppEnv->ExportFolder, TextExportCommand::TagOf(sender), format,
                         {form.dbgPrintedDocuments, frmDataModule->PrintedADOQuery, form.dbgBlockedDocuments,
                          frmDataModule->BlockedADOQuery},
                         Log);
}
}  // namespace

// An export waits for a running refresh, and no refresh starts until it has ended, from
// the save dialog to the last row: a refresh closes the queries that it reads.
void TStatdeskMainForm::RunExport(int kind, const std::function<void()>& exportGrid) {
  if (DeferWhileRefreshing(kind, exportGrid)) return;
  const UiLoadScope load(uiLoads_);
  exportGrid();
}

void TStatdeskMainForm::XMLFile1Click(QObject* Sender) {
  RunExport(ExportXml, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Xml); });
}
void TStatdeskMainForm::OnExportAsCSV(QObject* Sender) {
  RunExport(ExportCsv, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Csv); });
}
void TStatdeskMainForm::OnExportToHTML(QObject* Sender) {
  RunExport(ExportHtml, [this, Sender] { RunTextExport(*this, Sender, TextExportFormat::Html); });
}
void TStatdeskMainForm::MicrosoftExcelPrintedClick(QObject*) {
  RunExport(ExportExcelPrinted, [] { ExportForm->ExportPrintedToExcel(); });
}
void TStatdeskMainForm::MicrosoftExcelBlockedClick(QObject*) {
  RunExport(ExportExcelBlocked, [] { ExportForm->ExportBlockedToExcel(); });
}

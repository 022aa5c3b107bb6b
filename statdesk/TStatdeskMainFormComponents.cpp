// The console's main window: the components, menus and pages, made once by the
// constructor (nothing here runs after it), and the helpers that make the panels.
#include "TStatdeskMainForm.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <tuple>

#include "AnchorKeeper.h"
#include "Exception.h"
#include "JobColumns.h"
#include "TCGauge.h"
#include "TChart.h"
#include "TDBGrid.h"
#include "TJvBalloonHint.h"
#include "TJvXPBar.h"
#include "TStatdeskMainFormCommon.h"

using namespace mainform;

namespace {

// A colour given as a VCL TColor value, 0x00BBGGRR.
QColor TColor(uint32_t value) {
  // Each byte of the 0x00BBGGRR value goes to its own channel, low byte first: 0x0000FF gives
  // QColor(255, 0, 0), and 0xB05A3C gives red 0x3C, green 0x5A and blue 0xB0.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
// The "#rrggbb" form of the colour, which the style sheets below take inside their %1, %2 and %3
// arguments.
QString Css(const QColor& c) { return c.name(QColor::HexRgb); }

const QColor kFormColour = TColor(13922914);   // 98, 114, 212
const QColor kEditColour = TColor(16244694);   // 214, 223, 247
const QColor kPanelColour = TColor(15654101);  // 213, 220, 238

// The style hint lets Qt choose another sans-serif family when the named one is not installed, so
// the 8-point size holds either way.
QFont SansSerif8() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

}  // namespace

// Builds the whole window in a fixed order: the window itself, the top-row controls, the three
// pages, the mode bar, the timers, the menus and the export dialog, then the content of each page,
// and only then applies the anchors. The menus must exist before CreateStatisticsPage, which hands
// them to the grids, and the three page widgets must exist before either page builder runs.
void TStatdeskMainForm::CreateComponents() {
  setObjectName(QStringLiteral("StatdeskMainForm"));
  setFont(SansSerif8());
  resize(731, 731);
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kFormColour);
  setPalette(pal);
  // The keeper is given the same 731 by 731 size that resize used, and the rectangles passed to
  // Add below are in window coordinates at that size.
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

  // Each handler is called with its own control as the sender argument, so handlers that are
  // shared can tell which control fired.
  btnBrowseNetwork = new QToolButton(this);
  btnBrowseNetwork->setObjectName(QStringLiteral("btnBrowseNetwork"));
  btnBrowseNetwork->setAutoRaise(true);
  btnBrowseNetwork->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  btnBrowseNetwork->setStyleSheet(flatButtonStyle);
  btnBrowseNetwork->setGeometry(196, 32, 30, 22);
  btnBrowseNetwork->setToolTip(QStringLiteral("Choose the server from the network"));
  connect(btnBrowseNetwork, &QToolButton::clicked, this, [this] { btnBrowseNetworkClick(btnBrowseNetwork); });

  sbConnect = new QToolButton(this);
  sbConnect->setObjectName(QStringLiteral("sbConnect"));
  sbConnect->setAutoRaise(true);
  sbConnect->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  sbConnect->setStyleSheet(flatButtonStyle);
  sbConnect->setGeometry(421, 32, 30, 21);
  sbConnect->setToolTip(QStringLiteral("Connect to the server and show the current month"));
  // The connect button and the calendar both start disabled. No month is loaded at this point.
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
  // Turning the month with < or > goes to OnCalendarPageChanged. That handler moves the selected
  // date itself and then loads the month.
  connect(deStaticticsDBDateEdit, &QCalendarWidget::currentPageChanged, this,
          [this](int year, int month) { OnCalendarPageChanged(year, month); });
  // A click is ignored while settingCalendar_ is set. OnCalendarPageChanged sets the same flag
  // while it moves the date.
  connect(deStaticticsDBDateEdit, &QCalendarWidget::clicked, this, [this](QDate) {
    if (!settingCalendar_) deStaticticsDBDateEditClick(deStaticticsDBDateEdit);
  });

  // Pages are shown in the order they are added, so index 0 is the statistics tables, 1 is usage
  // and 2 is distribution. JvXPBarMode lists its items in the same order.
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  Pages->setTabPosition(QTabWidget::West);
  Pages->setDocumentMode(true);
  Pages->tabBar()->hide();  // the tab strip lies outside the window; the bar switches pages
  Pages->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; }"));
  // The pane starts at x = -23, so page x = 25 lands at window x = 2. Its width, 757 - 23 = 734,
  // reaches 3 pixels past the 731-pixel window.
  formAnchors_->Add(Pages, QRect(-23, 55, 757, 693),
                    AnchorKeeper::Left | AnchorKeeper::Top | AnchorKeeper::Right | AnchorKeeper::Bottom);
  TabStatisticsTables = new QWidget;
  TabStatisticsTables->setObjectName(QStringLiteral("TabStatisticsTables"));
  TabUsage = new QWidget;
  TabUsage->setObjectName(QStringLiteral("TabUsage"));
  TabJobsDistribution = new QWidget;
  TabJobsDistribution->setObjectName(QStringLiteral("TabJobsDistribution"));
  // Each page paints its own background in the window colour, so no other colour shows between its
  // panels.
  for (QWidget* page : {TabStatisticsTables, TabUsage, TabJobsDistribution}) {
    page->setAutoFillBackground(true);
    QPalette pp = page->palette();
    pp.setColor(QPalette::Window, kFormColour);
    page->setPalette(pp);
  }
  Pages->addTab(TabStatisticsTables, QStringLiteral("General Statistics"));
  Pages->addTab(TabUsage, QStringLiteral("Printers Usage"));
  Pages->addTab(TabJobsDistribution, QStringLiteral("Jobs Distribution"));
  // The handler is chosen by page identity, not by index, so it still matches if the tabs are ever
  // reordered.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = Pages->widget(index);
    if (page == TabStatisticsTables) TabStatisticsTablesShow(TabStatisticsTables);
    else if (page == TabUsage) TabUsageShow(TabUsage);
    else if (page == TabJobsDistribution) TabJobsDistributionShow(TabJobsDistribution);
  });

  // The starting text is given to the constructor before the textChanged connection exists. That
  // way teServerToConnectChange is not called while the window is being built.
  teServerToConnect = new QLineEdit(QStringLiteral("localhost"), this);
  teServerToConnect->setObjectName(QStringLiteral("teServerToConnect"));
  teServerToConnect->setStyleSheet(editStyle);
  teServerToConnect->setGeometry(3, 32, 190, 20);
  connect(teServerToConnect, &QLineEdit::textChanged, this,
          [this](const QString&) { teServerToConnectChange(teServerToConnect); });

  lblServicePort = MakeLabelPanel(this, QStringLiteral("Service Port"));
  lblServicePort->setObjectName(QStringLiteral("lblServicePort"));
  lblServicePort->setGeometry(229, 32, 93, 20);

  // The starting port text matches TCPClient.Port, which is set below.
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
  // The header is 35 pixels high, the same as the bar's geometry, so the collapsed bar shows only
  // its caption. The y of -4 lifts the header's top edge above the window.
  JvXPBarMode->SetHeaderHeight(35);
  JvXPBarMode->setGeometry(2, -4, 191, 35);
  JvXPBarMode->SetCollapsed(true);
  connect(JvXPBarMode, &TJvXPBar::MouseEnter, this, [this] { JvXPBarModeMouseEnter(JvXPBarMode); });
  connect(JvXPBarMode, &TJvXPBar::MouseLeave, this, [this] { JvXPBarModeMouseLeave(JvXPBarMode); });
  // Item indexes follow the AddItem order above, 0 to 2. Any other index is ignored.
  connect(JvXPBarMode, &TJvXPBar::ItemClicked, this, [this](int index) {
    if (index == 0) JvXPBarModeItems0Click(JvXPBarMode);
    else if (index == 1) JvXPBarModeItems1Click(JvXPBarMode);
    else if (index == 2) JvXPBarModeItems2Click(JvXPBarMode);
  });

  // An application-wide balloon with an info icon and a close button. It is configured here and
  // shown by other handlers.
  JvBalloonHint1 = new TJvBalloonHint(this);
  JvBalloonHint1->setObjectName(QStringLiteral("JvBalloonHint1"));
  JvBalloonHint1->SetHeader(QStringLiteral("Information:"));
  JvBalloonHint1->SetIcon(TJvBalloonHint::Icon::Info);
  JvBalloonHint1->SetShowCloseButton(true);
  JvBalloonHint1->SetApplicationHint(true);

  // A 10-second interval (10000 ms). The timer is not started here; sbConnectClick starts it after
  // a month has loaded.
  RefreshStatsTimer = new QTimer(this);
  RefreshStatsTimer->setObjectName(QStringLiteral("RefreshStatsTimer"));
  RefreshStatsTimer->setInterval(10000);
  connect(RefreshStatsTimer, &QTimer::timeout, this, [this] { RefreshStatsTimerTimer(RefreshStatsTimer); });

  // No interval is set and the timer is not started here; whoever uses it sets both.
  CommonTimer = new QTimer(this);
  CommonTimer->setObjectName(QStringLiteral("CommonTimer"));
  connect(CommonTimer, &QTimer::timeout, this, [this] { CommonTimerTimer(CommonTimer); });

  // The port here matches the default text of teRemoteAccessPort. sbConnectClick replaces both
  // host and port before every connect.
  TCPClient.Port = 8099;
  TCPClient.ReceiveBufferSize = 1024;

  CreateMenus();

  // The filter order is XML, CSV, HTML. The suggested name "export.xml" fits the first filter,
  // which is the one selected at the start.
  ExportDialog = new QFileDialog(this);
  ExportDialog->setObjectName(QStringLiteral("ExportDialog"));
  ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
  ExportDialog->setNameFilters({QStringLiteral("XML Files (*.xml)"),
                                QStringLiteral("Comma separated values files (*.csv)"),
                                QStringLiteral("Hypertext documents files (*.html)")});
  ExportDialog->selectFile(QStringLiteral("export.xml"));

  // Builds the content of the three pages. It runs after CreateMenus because the statistics grids
  // take puMenuPrintedDocuments and puMenuBlockedDocuments.
  CreateStatisticsPage();
  CreateGraphPages();
  formAnchors_->Apply();

  // In the centre of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Example: a 1920 by 1040 area at (0, 0) has its centre at (959, 519). Subtracting half of 731
    // by 731, which is (365, 365), places the window at (594, 154).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// The label is owned by parent through Qt's parent-child tree. Plain text stops a name that looks
// like HTML from being rendered as markup.
QLabel* TStatdeskMainForm::MakeLabelPanel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: blue; border: 1px solid %2; }")
                           .arg(Css(kPanelColour), Css(TColor(0xB07C5A))));
  return label;
}

// Shows "0" until a month's totals are filled in. It differs from a label panel only in its bold
// dark text on the edit colour.
QLabel* TStatdeskMainForm::MakeValuePanel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("0"), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: #000080; font-weight: bold; border: 1px solid %2; }")
          .arg(Css(kEditColour), Css(TColor(0xB07C5A))));
  return label;
}

// Builds the two grid menus the same way: "Change columns", a separator, then an export submenu
// with XML, CSV, HTML and Excel. makeMenu hands the new actions back through its reference
// parameters into the form's members.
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
    // XML, CSV and HTML carry the menu's tag: 0 for printed documents, 1 for blocked. One export
    // handler serves both grids and reads the tag to know which table to export. The other actions
    // carry 0.
    xml->setData(tag);
    csv->setData(tag);
    html->setData(tag);
    excel->setData(0);
    // The lambdas capture the action pointer by copy. Each one keeps the action made in this call
    // even though the parameters are references to members.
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
  // Only the blocked menu gets the "Tag" property set to 1.
  puMenuBlockedDocuments->setProperty("Tag", 1);
  // Excel has its own handler for each table, so it is connected here rather than inside makeMenu.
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
  // The page keeps a 5-pixel right margin: 25 + 727 = 752 of the 757-pixel page.
  constexpr int x0 = 25, w = 727;

  lblPrintedDocuments = MakeLabelPanel(page, QStringLiteral("Printed Documents"));
  pageAnchors_->Add(lblPrintedDocuments, QRect(x0, 4, 130, 20), L | T);
  tpAllDocuments2 = MakeValuePanel(page);
  tpAllDocuments2->setObjectName(QStringLiteral("tpAllDocuments2"));
  // The value panel sits 2 pixels after its 130-pixel label: 25 + 132 = 157. The Columns button
  // follows at 132 + 60 + 4 = 196.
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
    // QComboBox::activated fires only on a user's choice. Filling or resetting the lists in code
    // does not call the filter handler.
    connect(combo, &QComboBox::activated, this, [this, combo](int) { OnStatisticsFilterChange(combo); });
  }

  const QString gridHint = QStringLiteral(
      "The tables columns visibility is configurable. You can leave only \n"
      "those columns which represent for you interest. For this purpose \n"
      "press \"Columns\" button and choose the columns necessary to \n"
      "you from the list.");

  // The top grid is anchored on all four sides, so it takes every change in window size. It spans
  // y 26 to 424, and the blocked row starts 4 pixels below at 428.
  dbgPrintedDocuments = new TDBGrid(page);
  dbgPrintedDocuments->AddJobColumns(false);
  dbgPrintedDocuments->SetAlwaysShowSelection(true);
  dbgPrintedDocuments->setObjectName(QStringLiteral("dbgPrintedDocuments"));
  dbgPrintedDocuments->setToolTip(gridHint);
  pageAnchors_->Add(dbgPrintedDocuments, QRect(x0, 26, w, 398), L | T | R | B);

  lblBlockedDocuments = MakeLabelPanel(page, QStringLiteral("Blocked Documents"));
  // Everything below the top grid is anchored to the bottom, so it keeps its distance from the
  // window's lower edge while the top grid stretches.
  pageAnchors_->Add(lblBlockedDocuments, QRect(x0, 428, 130, 20), L | B);
  tpAllBlockedDocuments = MakeValuePanel(page);
  tpAllBlockedDocuments->setObjectName(QStringLiteral("tpAllBlockedDocuments"));
  pageAnchors_->Add(tpAllBlockedDocuments, QRect(x0 + 132, 428, 60, 20), L | B);

  // The lower grid keeps its 174-pixel height. It only widens and moves with the bottom edge.
  dbgBlockedDocuments = new TDBGrid(page);
  dbgBlockedDocuments->AddJobColumns(true);
  dbgBlockedDocuments->SetAlwaysShowSelection(false);
  dbgBlockedDocuments->setObjectName(QStringLiteral("dbgBlockedDocuments"));
  dbgBlockedDocuments->setToolTip(gridHint);
  pageAnchors_->Add(dbgBlockedDocuments, QRect(x0, 450, w, 174), L | R | B);

  // The menus exist already because CreateMenus ran before this page was built.
  dbgPrintedDocuments->SetPopupMenu(puMenuPrintedDocuments);
  dbgBlockedDocuments->SetPopupMenu(puMenuBlockedDocuments);

  // Totals: two rows of label and value panels under the blocked grid.
  struct Cell {
    // Pointers to the member pointers, so the row helper can assign the form's fields. A null
    // value entry marks the slot where the gauge goes.
    QLabel** label;
    const char* text;
    int labelWidth;
    QLabel** value;
    int valueWidth;
    const char* name;
  };
  QRect gaugeRect;
  // Lays cells left to right from x0. Each label is followed 1 pixel later by its value, with 4
  // pixels before the next label. Example: Users label 25 to 75, its value at 76 to 136, and the
  // Printers label at 140.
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
        // Records the free slot for the gauge. In the second row the Color Pages cell ends at 25 +
        // 80 + 1 + 60 + 4 = 170, so the Color Printing label starts there. The gauge then gets x =
        // 170 + 96 + 1 = 267, y = 651, 120 by 20.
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
  // Made after row() because its rectangle is known only once row() has run.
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
  // Integer division: with 27 items, (365 - 2) / 27 = 13 pixels each. That is 351 pixels in all,
  // leaving 12 unused inside the border.
  const int rowHeight = (chooserSize.height() - 2) / JobColumns::ChooserItemCount;
  clbColunms->setUniformItemSizes(true);
  for (const char* item : JobColumns::ChooserItems()) {
    auto* entry = new QListWidgetItem(QString::fromLatin1(item), clbColunms);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // Every column starts checked, so every column starts shown.
    entry->setCheckState(Qt::Checked);
    entry->setSizeHint(QSize(chooserSize.width() - 2, rowHeight));
  }
  // Placed at the Columns button's x. The button spans y 4 to 24, so the chooser drops down 2
  // pixels below it.
  pageAnchors_->Add(clbColunms, QRect(QPoint(x0 + 196, 26), chooserSize), L | T);
  clbColunms->hide();
  // The form's eventFilter receives the chooser's events.
  clbColunms->installEventFilter(this);
  // itemChanged also fires when code sets a check state. The applyingColumns_ guard keeps such
  // changes from calling the click handler. The items above were added before this connection, so
  // their initial checks call nothing.
  connect(clbColunms, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!applyingColumns_) clbColunmsClickCheck(clbColunms);
  });
}

// Fills the usage and distribution pages with charts, each page with its own anchor keeper, and
// applies those two keepers at the end.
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
  // Four 140-pixel bands stacked with 2- or 3-pixel gaps. The last one ends at 430 + 140 = 570.
  const int tops[] = {2, 145, 287, 430};
  TChart* usage[] = {tchPrintJobByDay, tchUsersByDay, tchPrintJobsByPrinter, tchPrintJobsByUser};
  // Anchored left, top and right: the charts widen with the window but keep their height and their
  // top.
  for (int i = 0; i < 4; ++i) usageAnchors_->Add(usage[i], QRect(x0 + 1, tops[i], 727, 140), L | T | R);

  constexpr uint32_t red = 0x0000FF, lime = 0x00FF00;
  // The two day charts each get a fast-line series hidden from the legend, then a bar series. The
  // legend is hidden too, so neither series is named on screen.
  for (auto [chart, fast, bars] : {std::tuple{tchPrintJobByDay, "FastLineSeries1", "LineSeries1"},
                                   std::tuple{tchUsersByDay, "FastLineSeries2", "BarSeries1"}}) {
    ChartData& data = chart->Data();
    const int s0 = data.AddSeries(ChartData::Kind::FastLine, fast);
    data.SetShowInLegend(s0, false);
    data.AddSeries(ChartData::Kind::Bar, bars, red);
    chart->SetLegendVisible(false);
  }
  // The printer and user charts get a single line series whose title the legend shows.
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
  // The lower pie is anchored on all four sides, so it alone takes this page's vertical growth.
  tchJobsByUser->Data().AddSeries(ChartData::Kind::Pie, "PieSeries1");
  distributionAnchors_->Add(tchJobsByUser, QRect(x0 - 78, 307, 808, 380), L | T | R | B);
  usageAnchors_->Apply();
  distributionAnchors_->Apply();
}

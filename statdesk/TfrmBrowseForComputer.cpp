/*
 * Builds the Select Computer dialog at fixed pixel positions and drives it through Qt events. A
 * showing that is not spontaneous runs FormShow, which empties the tree and starts WaitTimer. The
 * first tick stops the timer and walks the network through NetworkWalk::Run, building the tree
 * from its callbacks; it then logs any skipped browse-list lines and hides the wait panel only if
 * the walk succeeded. An event filter on the tree's viewport turns left-button releases into
 * tvNetworkListClick, which enables OK only for a node whose text NetworkWalk::IsComputerText
 * accepts. OK stores the cleaned name in SelectedComputer before done; Cancel calls done directly.
 */
#include "TfrmBrowseForComputer.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <vector>

#include "CNetwork.h"
#include "CStandAloneConfig.h"
#include "Exception.h"
#include "NetworkWalk.h"
#include "RemoveAllOccurrences.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"

TfrmBrowseForComputer* frmBrowseForComputer = nullptr;

namespace {

// Each node keeps its image index under this role so that ImageIndex can read it back; it sits one
// past Qt::UserRole, apart from Qt's own roles.
constexpr int kImageRole = Qt::UserRole + 1;

QFont SansSerif8() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

void SetColours(QWidget* w, QPalette::ColorRole background, const QColor& back, QPalette::ColorRole text,
                const QColor& fore) {
  QPalette p = w->palette();
  p.setColor(background, back);
  p.setColor(text, fore);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// A soft light-blue gradient, stretched over the client area behind the controls.
QPixmap BackgroundPicture() {
  QPixmap picture(315, 257);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, 257);
  gradient.setColorAt(0.0, QColor(166, 202, 240));
  gradient.setColorAt(1.0, QColor(98, 114, 212));
  painter.fillRect(picture.rect(), gradient);
  return picture;
}

QIcon SmallIcon(const QStyle* style, QStyle::StandardPixmap which) {
  return QIcon(style->standardIcon(which).pixmap(16, 16));
}

}  // namespace

TfrmBrowseForComputer::TfrmBrowseForComputer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName("frmBrowseForComputer");
  setWindowTitle("Select Computer");
  setAttribute(Qt::WA_QuitOnClose, false);  // only the main window ends the program
  setFont(SansSerif8());
  setFixedSize(315, 257);
  SetColours(this, QPalette::Window, QColor(98, 114, 212), QPalette::WindowText, Qt::black);

  // Created first, so every later child stacks above this full-size background.
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(0, 0, 315, 257);
  Image1->setScaledContents(true);
  Image1->setPixmap(BackgroundPicture());

  // The list order fixes the image indices the walk passes: 0, 1 and 2.
  ImageList1 = {SmallIcon(style(), QStyle::SP_DirIcon), SmallIcon(style(), QStyle::SP_ComputerIcon),
                SmallIcon(style(), QStyle::SP_DriveNetIcon)};

  tvNetworkList = new QTreeWidget(this);
  tvNetworkList->setObjectName("tvNetworkList");
  tvNetworkList->setGeometry(2, 2, 311, 223);
  tvNetworkList->setFrameShape(QFrame::NoFrame);
  tvNetworkList->setHeaderHidden(true);
  tvNetworkList->setColumnCount(1);
  tvNetworkList->setIndentation(19);
  tvNetworkList->setIconSize(QSize(16, 16));
  tvNetworkList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvNetworkList->setSelectionMode(QAbstractItemView::SingleSelection);
  SetColours(tvNetworkList, QPalette::Base, QColor(213, 220, 238), QPalette::Text, Qt::blue);
  // Mouse events reach the viewport, not the tree widget itself, so the click filter watches the
  // viewport.
  tvNetworkList->viewport()->installEventFilter(this);

  tpWait = new QLabel(QStringLiteral("Exploring Network, please wait..."), this);
  tpWait->setObjectName("tpWait");
  // Centres the 185 x 41 panel over the tree: x = 2 + 126 / 2 = 65, y = 2 + 182 / 2 = 93.
  tpWait->setGeometry(2 + (311 - 185) / 2, 2 + (223 - 41) / 2, 185, 41);
  tpWait->setAlignment(Qt::AlignCenter);
  tpWait->setFrameShape(QFrame::Panel);
  tpWait->setFrameShadow(QFrame::Raised);
  SetColours(tpWait, QPalette::Window, QColor(213, 220, 238), QPalette::WindowText, Qt::blue);
  // Raised so that the panel sits above the tree, which was created before it.
  tpWait->raise();

  const QString buttonStyle = QStringLiteral(
      "QToolButton { color: white; font-weight: bold; border: 1px solid transparent; background: transparent; }"
      "QToolButton:hover { border: 1px solid #d6dff7; }"
      "QToolButton:pressed { background: #3c5a9c; }"
      "QToolButton:disabled { color: #a0a8d0; }");
  auto makeButton = [this, &buttonStyle](const char* name, const char* text, const char* hint, int left) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setGeometry(left, 230, 75, 22);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setBold(true);
    b->setFont(f);
    b->setStyleSheet(buttonStyle);
    return b;
  };
  btnOK = makeButton("btnOK", "OK", "Click to finish authentification", 156);
  // OK starts disabled; only tvNetworkListClick enables it.
  btnOK->setEnabled(false);
  btnCancel = makeButton("btnCancel", "Cancel", "Click to cancel authentification", 236);
  connect(btnOK, &QToolButton::clicked, this, [this] { btnOKClick(btnOK); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { btnCancelClick(btnCancel); });

  WaitTimer = new QTimer(this);
  WaitTimer->setObjectName("WaitTimer");
  // The walk runs one interval after the showing. By then the dialog and its wait panel are
  // painted, before the walk holds the UI thread.
  WaitTimer->setInterval(1000);
  connect(WaitTimer, &QTimer::timeout, this, [this] { WaitTimerTimer(WaitTimer); });
}

TfrmBrowseForComputer::~TfrmBrowseForComputer() = default;

void TfrmBrowseForComputer::setVisible(bool visible) {
  // The dialog is moved only when it goes from hidden to shown, so repeated show calls do not move
  // it.
  if (visible && !isVisible()) {
    // Centred over the main window, or over the screen when there is none.
    QRect over;
    if (StatdeskMainForm && StatdeskMainForm->isVisible()) {
      over = StatdeskMainForm->frameGeometry();
    } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
      over = s->availableGeometry();
    }
    // Example: a main frame of 800 x 600 at (100, 100) has its centre at (499, 399); minus (157,
    // 128), the dialog goes to (342, 271). With no main window and no screen, the position stays
    // as it is.
    if (over.isValid()) move(over.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::setVisible(visible);
}

void TfrmBrowseForComputer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore. Only the program's own
  // show starts a new walk.
  if (!event->spontaneous()) FormShow(this);
}

void TfrmBrowseForComputer::keyPressEvent(QKeyEvent* event) {
  // No button answers Enter or Escape: only the buttons and the close box end the dialog.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Accepting the key here keeps QDialog from rejecting on Escape or pressing a default button
      // on Enter.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool TfrmBrowseForComputer::eventFilter(QObject* watched, QEvent* event) {
  // The tree's click: a left-button release anywhere on it, after the selection moved.
  if (watched == tvNetworkList->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    tvNetworkListClick(tvNetworkList);
  // The event is passed on normally, so the viewport still gets the release and the tree behaves
  // as usual.
  return QDialog::eventFilter(watched, event);
}

void TfrmBrowseForComputer::FormShow(QObject*) {
  tvNetworkList->clear();
  WaitTimer->start();
}

void TfrmBrowseForComputer::WaitTimerTimer(QObject*) {
  CNetwork network;
  // Cleared at each walk, so an opening that ends with Cancel leaves it empty.
  SelectedComputer.clear();
  WaitTimer->stop();  // one walk per opening

  // A node's id is its index here. The walk must report a parent before its children: the first
  // root gets id 0, a child reported with parent 0 gets id 1, and so on. An unknown parent id
  // makes at() throw.
  std::vector<QTreeWidgetItem*> nodes;
  const bool walked = NetworkWalk::Run(network, [this, &nodes](int parent, const std::string& text, int image) {
    auto* node = parent == NetworkWalk::kRoot ? new QTreeWidgetItem(tvNetworkList)
                                              : new QTreeWidgetItem(nodes.at(static_cast<size_t>(parent)));
    node->setText(0, QString::fromStdString(text));
    node->setData(0, kImageRole, image);
    // An index outside the icon list leaves the node without an icon, but the index is still
    // stored under kImageRole.
    if (image >= 0 && image < ImageList1.size()) node->setIcon(0, ImageList1.at(image));
    nodes.push_back(node);
    return static_cast<int>(nodes.size()) - 1;
  });
  // Logged whether the walk succeeded or not.
  LogSkippedLines(network);
  if (!walked) return;  // the tree stays empty and the wait panel as it is
  tpWait->hide();
}

void TfrmBrowseForComputer::LogSkippedLines(const CNetwork& network) {
  // Nothing is written when no line was skipped or there is no config object.
  if (network.SkippedLines.empty() || !AppConfig) return;
  std::string numbers;
  for (int line : network.SkippedLines) numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
  AppConfig->WriteDebugLog("TfrmBrowseForComputer::WaitTimerTimer: skipped " +
                           std::to_string(network.SkippedLines.size()) + " unreadable line(s) of the browse list " +
                           network.ListFile + ": " + numbers);
}

QTreeWidgetItem* TfrmBrowseForComputer::SelectedNode() const {
  const QList<QTreeWidgetItem*> selected = tvNetworkList->selectedItems();
  // Single selection mode leaves at most one selected item, so the first is the selection.
  return selected.isEmpty() ? nullptr : selected.first();
}

void TfrmBrowseForComputer::tvNetworkListClick(QObject*) {
  const QTreeWidgetItem* node = SelectedNode();
  if (!node) return;
  // A click with no selection leaves OK as it is; a click on a node that is not a computer
  // disables it again.
  btnOK->setEnabled(NetworkWalk::IsComputerText(node->text(0).toStdString()));
}

void TfrmBrowseForComputer::btnOKClick(QObject*) {
  try {
    const QTreeWidgetItem* node = SelectedNode();
    // This and any other failure in the block end the dialog as Rejected rather than Accepted.
    if (!node) throw Exception("No computer is selected.");
    SelectedComputer = node->text(0).toStdString();
    // The literal is two backslash characters, so a node text of two backslashes followed by HOST
    // becomes HOST.
    RemoveAllOccurrences(SelectedComputer, "\\\\");
  } catch (...) {
    done(QDialog::Rejected);
    return;
  }
  done(QDialog::Accepted);
}

void TfrmBrowseForComputer::btnCancelClick(QObject*) { done(QDialog::Rejected); }

int TfrmBrowseForComputer::ImageIndex(const QTreeWidgetItem* node) {
  // A null node gives -1. A node without the role gives 0, because an invalid QVariant converts to
  // 0.
  return node ? node->data(0, kImageRole).toInt() : -1;
}

/*
 * Shows hints in balloons. Each ActivateHint closes the previous balloon and builds a new
 * BalloonWindow, laid out as header row plus wrapped text, placed under the anchor and kept on
 * screen. The window is tracked through a QPointer. The hide timer, the close button and the
 * application event filter all end in CancelHint, which closes the window; WA_DeleteOnClose then
 * destroys it and the QPointer goes null. With SetApplicationHint(true), tool-tip events anywhere
 * in the application become balloons, and a Leave of the anchor or any mouse press hides them.
 */
#include "TJvBalloonHint.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {

// The body starts kTail pixels below the window top: paintEvent draws the tail in that strip, and
// the layout's top margin of kTail + 6 keeps content out of it.
constexpr int kTail = 10;    // height of the tail below the balloon's body
constexpr int kRadius = 8;

// The balloon window: a frameless tool window drawn as a rounded body with a tail at
// its top left pointing up at the anchor.
class BalloonWindow : public QWidget {
 public:
  // With a tool-tip window type, WindowDoesNotAcceptFocus and WA_ShowWithoutActivating, showing
  // the balloon leaves the keyboard focus where it was.
  BalloonWindow()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BalloonHint"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets put the antialiased 1-pixel outline on pixel centres.
    QRectF body = QRectF(rect()).adjusted(0.5, kTail + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath tail;
    // The tail is a triangle whose base runs from x 14 to x 28, one pixel inside the body, with
    // its tip at (16.5, 0.5). ActivateHint offsets the window by 16 so this tip lands on the
    // anchor's middle.
    tail.moveTo(body.left() + 14, body.top() + 1);
    tail.lineTo(body.left() + 16, 0.5);
    tail.lineTo(body.left() + 28, body.top() + 1);
    tail.closeSubpath();
    // The union gives a single outline, so the pen draws no line across the tail's base.
    path = path.united(tail);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(path);
  }
};

// Info and any other value map to the information pixmap; None never gets here, because
// ActivateHint adds no icon for it.
QStyle::StandardPixmap PixmapFor(TJvBalloonHint::Icon icon) {
  switch (icon) {
    case TJvBalloonHint::Icon::Warning: return QStyle::SP_MessageBoxWarning;
    case TJvBalloonHint::Icon::Error: return QStyle::SP_MessageBoxCritical;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

TJvBalloonHint::TJvBalloonHint(QObject* owner) : QObject(owner), hideTimer_(new QTimer(this)) {
  hideTimer_->setSingleShot(true);
  connect(hideTimer_, &QTimer::timeout, this, &TJvBalloonHint::CancelHint);
}

// The balloon is a parentless window, so it is deleted here explicitly rather than through the
// object tree.
TJvBalloonHint::~TJvBalloonHint() {
  SetApplicationHint(false);
  if (balloon_) delete balloon_.data();
}

void TJvBalloonHint::SetApplicationHint(bool on) {
  // A repeated value, or a missing application object, changes no filter; the flag is only true
  // while a filter is installed.
  if (on == applicationHint_ || !qApp) {
    applicationHint_ = on && qApp;
    return;
  }
  applicationHint_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

// A balloon that is closed but not yet deleted counts as not shown.
QWidget* TJvBalloonHint::Balloon() const { return balloon_ && balloon_->isVisible() ? balloon_.data() : nullptr; }

void TJvBalloonHint::ActivateHint(QWidget* anchor, const QString& text) {
  // At most one balloon exists, and a null anchor or empty text just hides the current one.
  CancelHint();
  if (!anchor || text.isEmpty()) return;
  anchor_ = anchor;
  text_ = text;

  // The balloon is rebuilt on every call, so header, icon and close-button settings apply from the
  // next ActivateHint on.
  auto* balloon = new BalloonWindow;
  auto* outer = new QVBoxLayout(balloon);
  outer->setContentsMargins(10, kTail + 6, 8, 8);
  outer->setSpacing(4);

  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(6);
  if (icon_ != Icon::None) {
    auto* iconLabel = new QLabel(balloon);
    iconLabel->setObjectName(QStringLiteral("BalloonIcon"));
    iconLabel->setPixmap(balloon->style()->standardIcon(PixmapFor(icon_)).pixmap(16, 16));
    headerRow->addWidget(iconLabel);
  }
  auto* headerLabel = new QLabel(header_, balloon);
  headerLabel->setObjectName(QStringLiteral("BalloonHeader"));
  QFont bold = headerLabel->font();
  bold.setBold(true);
  headerLabel->setFont(bold);
  headerRow->addWidget(headerLabel, 1);
  if (closeButton_) {
    auto* close = new QToolButton(balloon);
    close->setObjectName(QStringLiteral("BalloonClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &TJvBalloonHint::CancelHint);
    headerRow->addWidget(close);
  }
  outer->addLayout(headerRow);

  auto* textLabel = new QLabel(text, balloon);
  textLabel->setObjectName(QStringLiteral("BalloonText"));
  textLabel->setWordWrap(true);
  textLabel->setMaximumWidth(320);
  outer->addWidget(textLabel);

  balloon->adjustSize();
  // Below the anchor, the tail pointing up at its lower middle; kept on the screen.
  QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - 16, anchor->height()));
  if (QScreen* screen = anchor->screen()) {
    QRect area = screen->availableGeometry();
    // The balloon's rectangle is clamped into the screen's available area; when it is wider than
    // that area, the max puts it at the left edge.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - balloon->width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - balloon->height())));
  }
  balloon->move(at);
  balloon->show();
  balloon_ = balloon;
  // A HideAfterMs of 0 or less leaves the balloon up until one of the other ways of hiding it.
  if (hideAfterMs_ > 0) hideTimer_->start(hideAfterMs_);
}

void TJvBalloonHint::CancelHint() {
  hideTimer_->stop();
  // close() rather than delete, because the window deletes itself; this also works when the call
  // comes from its own close button.
  if (balloon_) balloon_->close();
  balloon_ = nullptr;
  anchor_ = nullptr;
  text_.clear();
}

bool TJvBalloonHint::eventFilter(QObject* watched, QEvent* event) {
  if (!applicationHint_) return false;
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* w = qobject_cast<QWidget*>(watched);
      if (!w) return false;
      // The nearest widget that has a hint, as the plain tool tip would find it.
      QWidget* owner = w;
      while (owner && owner->toolTip().isEmpty() && !owner->isWindow()) owner = owner->parentWidget();
      if (!owner || owner->toolTip().isEmpty()) return false;
      // Further tool-tip events over the same shown anchor neither rebuild the balloon nor restart
      // its timer.
      if (owner != anchor_ || !Balloon()) ActivateHint(owner, owner->toolTip());
      return true;  // no plain tool tip
    }
    case QEvent::Leave:
      if (watched == anchor_.data()) CancelHint();
      return false;
    case QEvent::MouseButtonPress:
      // This covers a press anywhere, the balloon included, and the event still goes on.
      if (Balloon()) CancelHint();
      return false;
    default:
      return false;
  }
}

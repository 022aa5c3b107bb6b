/*
 * Draws a collapsible group whose height follows from the header height, the collapsed state and
 * the item count; UpdateHeight recomputes it after every change. ItemRect is the one source of row
 * geometry for painting and hit-testing. hovered_ holds the underlined row; it is reset on
 * collapse and leave. Clicks arrive through ClickItem as ItemClicked.
 */
#include "TJvXPBar.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kCaptionText(33, 93, 198);
const QColor kHeaderLight(255, 255, 255);
const QColor kHeaderDark(198, 211, 247);
const QColor kBody(214, 223, 247);
const QColor kItemText(33, 93, 198);
const QColor kItemHot(66, 142, 255);
}  // namespace

// Mouse tracking delivers moves without a button held, which the hover underline needs; the
// starting height is just the 35-pixel header, since the bar starts collapsed.
TJvXPBar::TJvXPBar(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  UpdateHeight();
}

void TJvXPBar::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

int TJvXPBar::AddItem(const QString& caption) {
  items_.append(caption);
  UpdateHeight();
  update();
  return static_cast<int>(items_.size()) - 1;
}

void TJvXPBar::SetCollapsed(bool collapsed) {
  if (collapsed_ == collapsed) return;
  collapsed_ = collapsed;
  // Rows appear or vanish under the cursor, so the old hover index no longer holds.
  hovered_ = -1;
  UpdateHeight();
  // The expanded bar grows over its siblings, so it is raised above them.
  if (!collapsed_) raise();  // the open list lies over the controls below
  update();
  emit CollapsedChanged(collapsed_);
}

void TJvXPBar::SetHeaderHeight(int height) {
  headerHeight_ = height;
  UpdateHeight();
}

void TJvXPBar::UpdateHeight() {
  int h = headerHeight_;
  // Example: three items give 35 + 6 + 3 × 22 + 6 = 113 pixels.
  if (!collapsed_) h += kPadding + kItemHeight * static_cast<int>(items_.size()) + kPadding;
  resize(width(), h);
}

QRect TJvXPBar::ItemRect(int index) const {
  if (index < 0 || index >= items_.size()) return {};
  // With a 35-pixel header, item 0 starts at y 41 and item 1 at y 63, each inset 4 pixels at both
  // sides.
  return QRect(4, headerHeight_ + kPadding + index * kItemHeight, width() - 8, kItemHeight);
}

int TJvXPBar::ItemAt(const QPoint& pos) const {
  // When collapsed, nothing is hit, even though ItemRect still gives geometry.
  if (collapsed_) return -1;
  for (int i = 0; i < items_.size(); ++i)
    if (ItemRect(i).contains(pos)) return i;
  return -1;
}

void TJvXPBar::ClickItem(int index) {
  if (index < 0 || index >= items_.size()) return;
  emit ItemClicked(index);
}

void TJvXPBar::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit MouseEnter();
}

void TJvXPBar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = -1;
  update();
  emit MouseLeave();
}

void TJvXPBar::mouseMoveEvent(QMouseEvent* event) {
  int now = ItemAt(event->position().toPoint());
  // Repaints only when the row under the cursor changes.
  if (now != hovered_) {
    hovered_ = now;
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void TJvXPBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    int i = ItemAt(event->position().toPoint());
    if (i >= 0) ClickItem(i);
  }
  QWidget::mouseReleaseEvent(event);
}

void TJvXPBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width();

  // Body behind the items.
  if (!collapsed_) {
    // The outline uses width and height minus 1 so that the white border stays inside the widget.
    p.fillRect(QRect(0, headerHeight_, w, height() - headerHeight_), kBody);
    p.setPen(Qt::white);
    p.drawRect(QRect(0, headerHeight_, w - 1, height() - headerHeight_ - 1));
  }

  // Caption strip: a gradient with rounded top corners.
  QPainterPath strip;
  // The strip is 4 pixels taller than the header and clipped to it, so only its top corners are
  // round.
  strip.addRoundedRect(QRectF(0, 0, w, headerHeight_ + 4), 5, 5);
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0.0, kHeaderLight);
  g.setColorAt(1.0, kHeaderDark);
  p.save();
  p.setClipRect(QRect(0, 0, w, headerHeight_));
  p.fillPath(strip, g);
  p.restore();

  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(kCaptionText);
  // The caption leaves 40 pixels free on the right for the chevron.
  const QRect textRect(10, 4, w - 40, headerHeight_ - 4);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, caption_);

  // Chevron button on the right: down while collapsed, up while open.
  const int r = 9;
  const QPointF c(w - 16, 4 + (headerHeight_ - 4) / 2.0);
  p.setPen(QPen(QColor(160, 180, 230), 1));
  p.setBrush(Qt::white);
  p.drawEllipse(c, r, r);
  p.setPen(QPen(kCaptionText, 1.6));
  p.setBrush(Qt::NoBrush);
  const double d = collapsed_ ? 1.0 : -1.0;
  for (int k = 0; k < 2; ++k) {
    // For d = 1 and a centre y of 19.5, the two V shapes have their tips at 17.5 and 21.5, a
    // double chevron pointing down; d = -1 mirrors it.
    const double y = c.y() - 3 * d + k * 4 * d;
    p.drawLine(QPointF(c.x() - 4, y - 2 * d), QPointF(c.x(), y + 1 * d));
    p.drawLine(QPointF(c.x(), y + 1 * d), QPointF(c.x() + 4, y - 2 * d));
  }

  if (collapsed_) return;
  p.setFont(font());
  for (int i = 0; i < items_.size(); ++i) {
    const QRect r2 = ItemRect(i);
    QFont f = font();
    // hovered_ of -1 matches no row, so nothing is underlined.
    f.setUnderline(i == hovered_);
    p.setFont(f);
    p.setPen(i == hovered_ ? kItemHot : kItemText);
    p.drawText(r2.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, items_[i]);
  }
}

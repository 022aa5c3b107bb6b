/*
 * Draws a flat tool button from three per-state looks, each a colour and a bevel, picked by
 * CurrentFace from the pressed state and a hot flag that enterEvent and leaveEvent keep. Setters
 * and hover changes store their value and call update, and paintEvent then fills the face, draws
 * the frame and bevel, and centres the icon and caption.
 */
#include "TJvgExtSpeedButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

// The looks follow the order of the Face enum: Normal is grey and raised, Hot is near-white and
// raised, and Pressed is off-white and lowered.
TJvgExtSpeedButton::TJvgExtSpeedButton(QWidget* parent)
    : QToolButton(parent),
      faces_{{QColor(192, 192, 192), Bevel::Raised}, {QColor(252, 248, 240), Bevel::Raised},
             {QColor(232, 228, 220), Bevel::Lowered}} {
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIconSize(QSize(16, 16));
  setAttribute(Qt::WA_Hover);
}

void TJvgExtSpeedButton::SetFace(Face face, const QColor& color, Bevel bevel) {
  faces_[static_cast<int>(face)] = {color, bevel};
  update();
}

QColor TJvgExtSpeedButton::FaceColor(Face face) const { return faces_[static_cast<int>(face)].color; }

TJvgExtSpeedButton::Bevel TJvgExtSpeedButton::FaceBevel(Face face) const {
  return faces_[static_cast<int>(face)].bevel;
}

void TJvgExtSpeedButton::SetFrameColor(const QColor& color) {
  frame_ = color;
  update();
}

TJvgExtSpeedButton::Face TJvgExtSpeedButton::CurrentFace() const {
  if (isDown()) return Face::Pressed;
  // Pressed outranks hot, and a disabled button under the mouse still shows the Normal face.
  if (hot_ && isEnabled()) return Face::Hot;
  return Face::Normal;
}

void TJvgExtSpeedButton::enterEvent(QEnterEvent* event) {
  hot_ = true;
  update();
  QToolButton::enterEvent(event);
}

void TJvgExtSpeedButton::leaveEvent(QEvent* event) {
  hot_ = false;
  update();
  QToolButton::leaveEvent(event);
}

void TJvgExtSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const FaceLook& look = faces_[static_cast<int>(CurrentFace())];
  QRect r = rect();
  p.fillRect(r, look.color);

  // Frame, then the bevel one pixel inside it.
  p.setPen(frame_);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  QRect inner = r.adjusted(1, 1, -2, -2);
  if (look.bevel != Bevel::None) {
    QColor light = look.color.lighter(135), dark = look.color.darker(160);
    // Raised puts the lighter shade on the top and left edges and the darker one on the bottom and
    // right; Lowered swaps them.
    QColor topLeft = look.bevel == Bevel::Raised ? light : dark;
    QColor bottomRight = look.bevel == Bevel::Raised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(inner.topLeft(), inner.topRight());
    p.drawLine(inner.topLeft(), inner.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(inner.bottomLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomRight());
  }

  // Glyph beside the caption, both centred; pressed shifts them by one pixel.
  const int shift = CurrentFace() == Face::Pressed ? 1 : 0;
  QFontMetrics fm(font());
  const QString caption = text();
  const bool hasIcon = !icon().isNull();
  // The gap exists only when both an icon and a caption do.
  const int gap = hasIcon && !caption.isEmpty() ? 4 : 0;
  const int contentWidth = (hasIcon ? iconSize().width() : 0) + gap + fm.horizontalAdvance(caption);
  // Example: a button 100 pixels wide with a 16-pixel icon, a 4-pixel gap and a 40-pixel caption
  // gives content 60, so x starts at 20, or at 21 when pressed.
  int x = r.left() + (r.width() - contentWidth) / 2 + shift;
  const int cy = r.top() + r.height() / 2 + shift;
  if (hasIcon) {
    QPixmap pm = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    p.drawPixmap(x, cy - iconSize().height() / 2, pm);
    x += iconSize().width() + gap;
  }
  // Raised text: a light copy one pixel down and right, the caption over it.
  QRect textRect(x, r.top() + shift, fm.horizontalAdvance(caption) + 2, r.height());
  // The light copy is drawn first so that the caption lands over it, and only an enabled raised
  // face gets one.
  if (look.bevel == Bevel::Raised && isEnabled()) {
    p.setPen(look.color.lighter(150));
    p.drawText(textRect.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft, caption);
  }
  p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::ButtonText));
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, caption);
}

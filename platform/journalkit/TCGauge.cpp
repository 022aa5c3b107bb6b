/*
 * A horizontal progress gauge widget that keeps its progress clamped to 0..max and repaints after
 * each setter. The paint handler draws the background, a bar whose width is proportional to
 * progress over max, an outline, and the centred percentage text in two passes so that it stays
 * readable over both parts.
 */
#include "TCGauge.h"

#include <QPaintEvent>
#include <QPainter>

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {}

void TCGauge::SetMaxValue(int value) {
  if (value <= 0) return;  // a maximum of 0 is ignored
  max_ = value;
  // Lowering the maximum pulls the progress down with it, so progress never exceeds max.
  if (progress_ > max_) progress_ = max_;
  update();
}

void TCGauge::SetProgress(int value) {
  // Clamps to 0..max_, so SetProgress(150) with max 100 stores 100 and SetProgress(-5) stores 0.
  progress_ = value < 0 ? 0 : value > max_ ? max_ : value;
  update();
}

int TCGauge::PercentDone() const {
  if (max_ <= 0) return 0;
  // Multiplies in long long so that progress * 100 cannot overflow int, and integer division
  // rounds down: 7 of 9 gives 700 / 9 = 77, shown as "77%".
  return static_cast<int>(static_cast<long long>(progress_) * 100 / max_);
}

QString TCGauge::Text() const { return QString::number(PercentDone()) + u'%'; }

void TCGauge::SetForeColor(const QColor& c) {
  fore_ = c;
  update();
}

void TCGauge::SetBackColor(const QColor& c) {
  back_ = c;
  update();
}

QSize TCGauge::sizeHint() const { return QSize(100, 20); }

void TCGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // One pixel is taken off the right and bottom so that the outline drawn by drawRect stays inside
  // the widget.
  QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(r, back_);
  // Bar width in pixels scales like the percentage, for example 98 pixels wide at 50 of 100 gives
  // 49; the max_ > 0 guard avoids dividing by zero.
  int filled = max_ > 0 ? static_cast<int>(static_cast<long long>(r.width()) * progress_ / max_) : 0;
  QRect bar(r.left(), r.top(), filled, r.height());
  p.fillRect(bar, fore_);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(r);
  // The text in the bar's colour over the empty part, and inverted over the filled part.
  p.setPen(fore_);
  p.drawText(r, Qt::AlignCenter, Text());
  // The clip is limited to the filled bar and then restored, so the second, inverted text appears
  // only over the filled part.
  p.save();
  p.setClipRect(bar);
  p.setPen(back_);
  p.drawText(r, Qt::AlignCenter, Text());
  p.restore();
}

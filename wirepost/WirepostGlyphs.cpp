/*
 * Paints every picture onto a transparent square pixmap from Blank with QPainter. Envelope scales
 * its geometry by the requested size, so WindowIcon can ask for it at several sizes, while the
 * button glyphs use fixed 16-pixel coordinates.
 */
#include "WirepostGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Blank(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QPixmap WirepostGlyphs::Envelope(int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QRectF body(s * 0.06, s * 0.22, s * 0.88, s * 0.60);
  // The pen width grows with size but never drops below 1 pixel: at 16 it is 1, at 48 it is 2.
  p.setPen(QPen(QColor(40, 60, 110), std::max<qreal>(1.0, s / 24)));
  p.setBrush(QColor(250, 246, 225));
  p.drawRect(body);
  QPainterPath flap;
  flap.moveTo(body.topLeft());
  // The flap's tip sits 55% down the body: at size 100 the body spans y 22 to 82, so the tip is at
  // y 55.
  flap.lineTo(body.center().x(), body.top() + body.height() * 0.55);
  flap.lineTo(body.topRight());
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
  // A small red stamp in the upper right corner.
  if (size >= 20) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(body.right() - s * 0.20, body.top() + s * 0.06, s * 0.13, s * 0.13));
  }
  return pm;
}

QIcon WirepostGlyphs::WindowIcon() {
  QIcon icon;
  for (int size : {16, 20, 24, 32, 40, 48, 64, 128}) icon.addPixmap(Envelope(size));
  return icon;
}

QPixmap WirepostGlyphs::Send() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(1, 3);
  arrow.lineTo(15, 8);
  arrow.lineTo(1, 13);
  arrow.lineTo(4, 8);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(20, 80, 20), 1));
  p.setBrush(QColor(60, 170, 60));
  p.drawPath(arrow);
  return pm;
}

QPixmap WirepostGlyphs::ClearLog() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(Qt::white);
  p.drawRect(2, 1, 10, 13);
  // Draws rules at y 4, 7 and 10; the next step, 13, is past 11.
  for (int y = 4; y <= 11; y += 3) p.drawLine(4, y, 10, y);
  // Antialiasing starts only here, so the page outline and its rules stay crisp while the red
  // cross is smoothed.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 40, 40), 2));
  p.drawLine(9, 9, 15, 15);
  p.drawLine(15, 9, 9, 15);
  return pm;
}

QPixmap WirepostGlyphs::ClearAll() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(3, 3, 13, 13);
  p.drawLine(13, 3, 3, 13);
  return pm;
}

QPixmap WirepostGlyphs::Help() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 50, 130), 1));
  p.setBrush(QColor(70, 120, 220));
  // The half-pixel offset puts the 1-pixel outline exactly within the 16-pixel square.
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  QFont f = p.font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  return pm;
}

/*
 * Paints a gradient behind a form by filtering the form's paint events. Paint draws either a
 * left-to-right linear gradient or a radial one scaled into an ellipse, and each setter repaints
 * the form.
 */
#include "TLMDFormFill.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

TLMDFormFill::TLMDFormFill(QWidget* form) : QObject(form), form_(form) {
  form_->installEventFilter(this);
  form_->update();
}

void TLMDFormFill::SetStyle(Style style) {
  style_ = style;
  form_->update();
}

void TLMDFormFill::SetColors(const QColor& begin, const QColor& end) {
  begin_ = begin;
  end_ = end;
  form_->update();
}

void TLMDFormFill::Paint(QPainter& painter, const QRect& rect) const {
  if (style_ == Style::Horizontal) {
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, begin_);
    g.setColorAt(1, end_);
    painter.fillRect(rect, g);
    return;
  }
  // A circle gradient scaled to the form's rectangle becomes an ellipse that touches
  // the four sides; the corners outside it take the end colour.
  painter.save();
  painter.fillRect(rect, end_);
  painter.translate(rect.center());
  qreal w = rect.width() / 2.0, h = rect.height() / 2.0;
  // Example: a 200 by 100 form scales by 100 and 50, so the unit circle becomes an ellipse 200
  // wide and 100 high. A form with an empty side keeps only the end colour.
  if (w > 0 && h > 0) {
    painter.scale(w, h);
    QRadialGradient g(QPointF(0, 0), 1.0);
    g.setColorAt(0, begin_);
    g.setColorAt(1, end_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
  }
  painter.restore();
}

bool TLMDFormFill::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Paint) {
    QPainter painter(form_);
    Paint(painter, form_->rect());
  }
  // Returning false lets the form's own paint handling run after the gradient, on top of it.
  return false;
}

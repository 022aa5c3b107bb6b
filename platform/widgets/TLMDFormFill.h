// Paints a form's background as a gradient: elliptic (from the begin colour in the
// centre to the end colour at the edges, the ellipse filling the form) or horizontal
// (begin colour at the left, end colour at the right). It paints under the form's own
// painting and its children, so transparent labels show it.
#pragma once

#include <QColor>
#include <QObject>

class QPainter;
class QRect;
class QWidget;

class TLMDFormFill : public QObject {
  Q_OBJECT

 public:
  enum class Style { Elliptic, Horizontal };

  // Installs itself on the form; lives as the form's child.
  explicit TLMDFormFill(QWidget* form);

  void SetStyle(Style style);
  Style GetStyle() const { return style_; }
  void SetColors(const QColor& begin, const QColor& end);
  QColor BeginColor() const { return begin_; }
  QColor EndColor() const { return end_; }

  // Paints the gradient into rect.
  void Paint(QPainter& painter, const QRect& rect) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
  Style style_ = Style::Elliptic;
  QColor begin_ = Qt::white;
  QColor end_ = QColor(192, 192, 192);
};

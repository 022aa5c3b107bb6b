// A flat speed button: a glyph beside its caption on a face of its own colour, one
// colour at rest, one under the mouse ("hot") and one while pressed, with a raised or
// lowered inner bevel per state, and a frame. It takes no keyboard focus, like a
// speed button.
#pragma once

#include <QColor>
#include <QToolButton>

class TJvgExtSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  enum class Bevel { None, Raised, Lowered };
  enum class Face { Normal, Hot, Pressed };

  explicit TJvgExtSpeedButton(QWidget* parent = nullptr);

  // Colour and bevel of one face.
  void SetFace(Face face, const QColor& color, Bevel bevel);
  QColor FaceColor(Face face) const;
  Bevel FaceBevel(Face face) const;
  void SetFrameColor(const QColor& color);
  QColor FrameColor() const { return frame_; }

  // The face drawn now.
  Face CurrentFace() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct FaceLook {
    QColor color;
    Bevel bevel;
  };
  FaceLook faces_[3];
  QColor frame_ = Qt::black;
  bool hot_ = false;
};

// Keeps child widgets anchored to the sides of their parent, as form designers do:
// a child anchored left and right stretches with the parent's width, one anchored to
// the bottom only moves with the parent's bottom edge, and so on. Geometries are given
// for the parent's design size; every resize of the parent places the children again.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class AnchorKeeper : public QObject {
  Q_OBJECT
 public:
  enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };

  // parent: the widget whose resizes move the children; designSize: its size at design.
  AnchorKeeper(QWidget* parent, QSize designSize);

  // Places child at designRect now and keeps it anchored to the given sides.
  void Add(QWidget* child, QRect designRect, int sides);

  // Places every child for the parent's present size.
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* child;
    QRect design;
    int sides;
  };
  QWidget* parent_;
  QSize design_;
  std::vector<Entry> entries_;
};

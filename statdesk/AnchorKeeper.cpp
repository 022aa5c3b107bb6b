/*
 * Repositions registered children from their design rectangles whenever the watched parent gets a
 * resize event. Each child is shifted or stretched by how far the parent has grown past its design
 * size.
 */
#include "AnchorKeeper.h"

#include <QEvent>
#include <QPointer>

AnchorKeeper::AnchorKeeper(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), design_(designSize) {
  parent_->installEventFilter(this);
}

void AnchorKeeper::Add(QWidget* child, QRect designRect, int sides) {
  entries_.push_back({child, designRect, sides});
  child->setGeometry(designRect);
}

void AnchorKeeper::Apply() {
  const int dw = parent_->width() - design_.width();
  const int dh = parent_->height() - design_.height();
  for (const Entry& e : entries_) {
    QRect r = e.design;
    const bool left = e.sides & Left, right = e.sides & Right;
    const bool top = e.sides & Top, bottom = e.sides & Bottom;
    // Example: design width 400 and parent width 500 give a dw of 100. A child anchored left and
    // right that is 200 wide becomes 300, a right-only child at x 350 moves to 450, and any other
    // child keeps its x and width.
    if (left && right) r.setWidth(r.width() + dw);
    else if (right) r.moveLeft(r.left() + dw);
    if (top && bottom) r.setHeight(r.height() + dh);
    else if (bottom) r.moveTop(r.top() + dh);
    e.child->setGeometry(r);
  }
}

bool AnchorKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Apply();
  return QObject::eventFilter(watched, event);
}

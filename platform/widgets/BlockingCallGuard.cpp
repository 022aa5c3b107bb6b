#include "BlockingCallGuard.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

struct Held {
  std::vector<QPointer<QWidget>> disabled;
  QPointer<QWidget> focus;  // the focus, taken away from a widget of the list
};

Held Disable(const QList<QWidget*>& widgets) {
  Held held;
  for (QWidget* w : widgets) {
    if (!w || !w->isEnabled()) continue;
    QWidget* focus = w->window()->focusWidget();
    if (focus && (focus == w || w->isAncestorOf(focus))) {
      // Cleared, not left to the disabling, which would hand it to the next control:
      // keys typed for this one during the call must reach no other.
      held.focus = focus;
      focus->clearFocus();
    }
    held.disabled.emplace_back(w);
  }
  for (const QPointer<QWidget>& w : held.disabled) w->setEnabled(false);
  return held;
}

void Release(const Held& held) {
  // What reached the windows during the call is handled now, while the widgets still
  // refuse input; sync() also takes what the window system has not handed over yet.
  QGuiApplication::sync();
  for (const QPointer<QWidget>& w : held.disabled) {
    if (w) w->setEnabled(true);
  }
  // Back where it was, unless the user has put it somewhere else meanwhile.
  if (held.focus && held.focus->isEnabled() && !held.focus->window()->focusWidget())
    held.focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void BlockingCallGuard::Run(const QList<QWidget*>& widgets, const std::function<void()>& call) {
  const Held held = Disable(widgets);
  try {
    call();
  } catch (...) {
    Release(held);
    throw;
  }
  Release(held);
}

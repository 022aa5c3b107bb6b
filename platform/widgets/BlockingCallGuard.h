// Runs a call that blocks the UI thread (a network exchange of up to a minute) so that
// the input the user gave meanwhile is dropped instead of being replayed afterwards:
// the given widgets are disabled before the call, the events that queued up during it
// (clicks, key presses) are handled while they are still disabled, and only then are
// they enabled again. A widget that was disabled already stays disabled.
//
// The keyboard focus, when it is in one of the widgets, leaves it before the call, so
// that keys typed meanwhile reach no other control, and comes back afterwards. Input
// for the widgets not listed (a text field whose typed text may stay) is handled as
// usual. When the call raises, the same steps run and the exception goes on.
#pragma once

#include <QList>
#include <functional>

class QWidget;

class BlockingCallGuard {
 public:
  static void Run(const QList<QWidget*>& widgets, const std::function<void()>& call);
};

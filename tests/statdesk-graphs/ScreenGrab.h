// What the X server shows on the screen where a window stands, read from the root
// window over a connection of its own: the picture a user sees (the window's own
// contents where it is painted, whatever lies there where it is not), independent of
// the toolkit's event processing, so it may be read while the program's UI thread is busy.
#pragma once

#include <QImage>
#include <string>

struct xcb_connection_t;

class ScreenGrab {
 public:
  explicit ScreenGrab(const std::string& display);
  ~ScreenGrab();
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  // The screen's picture over the window's area; a null image when it is not viewable.
  QImage Window(unsigned window);

 private:
  xcb_connection_t* connection_ = nullptr;
  unsigned root_ = 0;
};

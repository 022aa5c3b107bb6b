// A private X server (Xvfb) for tests that start a program on a display and close its
// windows as a window manager's close button does (WM_DELETE_WINDOW).
#pragma once

#include <string>
#include <sys/types.h>

struct xcb_connection_t;

class XServer {
 public:
  // Starts Xvfb on a free display; Display() is "" when it could not start.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return display_; }

  // Waits up to timeoutMs for a top-level window whose title contains text; its id or 0.
  unsigned FindWindow(const std::string& text, int timeoutMs);
  // Asks the window to close, as a window manager does.
  bool Close(unsigned window);

 private:
  std::string Title(unsigned window);
  unsigned Atom(const char* name);

  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

// A desktop for tests that need a real window manager: a private X server (Xvfb) with
// openbox managing it. Display() is "" when either could not start (openbox missing,
// for instance); the constructor waits until openbox owns the screen's manager
// selection, so that the first window a test maps is already managed.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

class XServer;

class OpenboxDesktop {
 public:
  OpenboxDesktop();
  ~OpenboxDesktop();
  OpenboxDesktop(const OpenboxDesktop&) = delete;
  OpenboxDesktop& operator=(const OpenboxDesktop&) = delete;

  const std::string& Display() const { return display_; }
  // Why the desktop is missing, when it is.
  const std::string& Missing() const { return missing_; }
  // The window manager's process.
  pid_t ManagerPid() const { return openbox_; }

 private:
  bool ManagerRunning() const;

  std::unique_ptr<XServer> server_;
  pid_t openbox_ = -1;
  std::string display_;
  std::string missing_;
};

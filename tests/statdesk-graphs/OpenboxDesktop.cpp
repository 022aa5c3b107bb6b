/*
 * Starts openbox as a child process on the XServer's display and polls until it owns the screen's
 * manager selection. On any failure Display stays empty and Missing holds the reason. The
 * destructor ends a running child with SIGTERM and reaps it.
 */
#include "OpenboxDesktop.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "XServer.h"

OpenboxDesktop::OpenboxDesktop() : server_(std::make_unique<XServer>()) {
  if (server_->Display().empty()) {
    missing_ = "Xvfb did not start";
    return;
  }
  const std::string display = server_->Display();
  openbox_ = fork();
  // In the child, DISPLAY points openbox at the private server, its output goes to /dev/null, and
  // 127 is the exit status when execlp fails.
  if (openbox_ == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (openbox_ < 0) {
    missing_ = "openbox could not be started";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // With WNOHANG this returns the pid only once openbox has exited, so a failed exec ends the
    // wait at once rather than after 20 s.
    if (waitpid(openbox_, &status, WNOHANG) == openbox_) {
      openbox_ = -1;
      missing_ = "openbox ended at once (is it installed?)";
      return;
    }
    if (ManagerRunning()) {
      display_ = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  missing_ = "openbox did not take the screen within 20 s";
}

OpenboxDesktop::~OpenboxDesktop() {
  if (openbox_ > 0) {
    kill(openbox_, SIGTERM);
    waitpid(openbox_, nullptr, 0);
  }
}

bool OpenboxDesktop::ManagerRunning() const {
  // Opens a fresh connection for each poll; WM_S0 is screen 0's manager selection, owned once a
  // window manager has taken the screen.
  xcb_connection_t* c = xcb_connect(server_->Display().c_str(), nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    const char name[] = "WM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    if (atom) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_NONE;
      free(owner);
    }
    free(atom);
  }
  xcb_disconnect(c);
  return owned;
}

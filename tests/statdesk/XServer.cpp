/*
 * Starts a private Xvfb child process, learns its display number through a pipe, and opens an XCB
 * connection to that display. Tests then look up top-level windows by title and ask them to close
 * with a WM_DELETE_WINDOW client message. All methods share connection_. If startup fails,
 * connection_ stays null, so FindWindow returns 0 and Close returns false. The destructor still
 * kills and reaps the child whenever fork succeeded.
 */
#include "XServer.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  // In the child only the write end stays open, and -displayfd makes Xvfb pick a free display and
  // write its number there. _exit(127) ends the child if exec fails, without running the parent's
  // exit handlers.
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops its write end, so a child that dies without writing gives end of file instead
  // of a hang.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads one byte at a time until a newline, end of file, a read error, a poll error or 30 s. For
  // example "99\n" gives number "99" and display ":99".
  while (std::chrono::steady_clock::now() < deadline && poll(&p, 1, 500) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  connection_ = xcb_connect((":" + number).c_str(), nullptr);
  // xcb_connect returns an error-state connection rather than null, and that object must still be
  // released with xcb_disconnect.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  // display_ is set only after a working connection, so an empty Display() tells tests the server
  // is unusable.
  display_ = ":" + number;
}

XServer::~XServer() {
  if (connection_) xcb_disconnect(connection_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

unsigned XServer::Atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
  // Gives 0 when no reply comes back; free(nullptr) does nothing.
  unsigned atom = r ? r->atom : 0;
  free(r);
  return atom;
}

std::string XServer::Title(unsigned window) {
  // Tries _NET_WM_NAME first, then WM_NAME; each read takes at most 1024 four-byte units.
  for (unsigned property : {Atom("_NET_WM_NAME"), static_cast<unsigned>(XCB_ATOM_WM_NAME)}) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string title;
    if (r) title.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    if (!title.empty()) return title;
  }
  return "";
}

unsigned XServer::FindWindow(const std::string& text, int timeoutMs) {
  if (!connection_) return 0;
  // Only direct children of the first screen's root are searched, meaning top-level windows.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
    std::vector<xcb_window_t> children;
    if (tree) children.assign(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    free(tree);
    for (xcb_window_t w : children) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), nullptr);
      // Windows that are not viewable are skipped even when their title matches.
      const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      free(a);
      if (shown && Title(w).find(text) != std::string::npos) return w;
    }
    // Rescans every 100 ms until the deadline, then returns 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

bool XServer::Close(unsigned window) {
  if (!connection_ || !window) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask and no propagation, the X server delivers the event to the client
  // that created the window.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  // True only means the request was flushed, not that the program closed the window.
  return xcb_flush(connection_) > 0;
}

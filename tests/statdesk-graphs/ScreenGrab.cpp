/*
 * Reads what the X server shows over a window's area. It asks over its own xcb connection for the
 * window's map state, size and position on the root, then copies the root window's pixels there
 * into a QImage. Any failed step gives a null image.
 */
#include "ScreenGrab.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

ScreenGrab::ScreenGrab(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns a connection object even when it fails, so it is disconnected here and
  // left null; every later Window call then returns an empty image.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ScreenGrab::~ScreenGrab() {
  if (connection_) xcb_disconnect(connection_);
}

QImage ScreenGrab::Window(unsigned window) {
  if (!connection_ || !window) return {};
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  if (!viewable) return {};
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  // The window's origin is translated into root coordinates because the picture is cut from the
  // root window, not from the window itself.
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
  QImage picture;
  if (g && t && g->width > 0 && g->height > 0) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, t->dst_x, t->dst_y, g->width, g->height, ~0u),
        nullptr);
    // A 24-bit screen gives 32 bits a pixel, blue first.
    if (image && image->depth == 24 &&
        xcb_get_image_data_length(image) == static_cast<int>(4u * g->width * g->height)) {
      // Each row is copied on its own into scanLine(y), at 4 * width bytes a row. For example, a
      // 100x50 window takes 20000 bytes, which is the reply length checked above.
      picture = QImage(g->width, g->height, QImage::Format_RGB32);
      for (int y = 0; y < g->height; ++y)
        std::memcpy(picture.scanLine(y), xcb_get_image_data(image) + 4 * g->width * y, 4u * g->width);
    }
    free(image);
  }
  // free accepts null, so replies that failed need no check here.
  free(g);
  free(t);
  return picture;
}

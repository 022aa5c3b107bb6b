// The console's main window: a close asked for while a road runs. A road (and a graph
// fill, filter change or export) holds the UI thread, so the window system's close
// request comes through only when the road's modal box runs the event loop; and Qt
// drops a close request for a window that a modal box blocks. Such a request, the X11
// window manager's WM_DELETE_WINDOW, is seen here before Qt drops it; it, and a close
// that reaches the window during the road (closeEvent), is kept and carried out once
// the road has ended.
#include "TStatdeskMainForm.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Lives as the window's child; its base's destructor takes it off the application.
class TStatdeskMainForm::WindowManagerCloseFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit WindowManagerCloseFilter(TStatdeskMainForm& form) : QObject(&form), form_(form) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;  // another window system: closeEvent only
    connection_ = x11->connection();
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
    if (protocols_ && deleteWindow_) QCoreApplication::instance()->installNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (form_.uiLoads_ == 0 || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    const WId window = form_.internalWinId();
    if (window && request->window == window && request->format == 32 && request->type == protocols_ &&
        request->data.data32[0] == deleteWindow_)
      form_.closeRequested_ = true;
    return false;  // Qt goes on with it as ever
  }

 private:
  xcb_atom_t Atom(const char* name) const {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  TStatdeskMainForm& form_;
  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

void TStatdeskMainForm::WatchWindowManagerCloses() { new WindowManagerCloseFilter(*this); }

void TStatdeskMainForm::OnUiLoadsEnded() {
  if (!closeRequested_) return;
  // From the event loop, once the road's handler has returned.
  QTimer::singleShot(0, this, [this] {
    if (closeRequested_ && uiLoads_ == 0) close();
  });
}

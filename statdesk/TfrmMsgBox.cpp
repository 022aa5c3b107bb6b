#include "TfrmMsgBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QWindow>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <xcb/xcb.h>

#include <cstdlib>

TfrmMsgBox* frmMsgBox = nullptr;

namespace {

QFont BoldPixelFont(const QFont& base, int pixels) {
  QFont f = base;
  f.setPixelSize(pixels);
  f.setBold(true);
  return f;
}

void SetWindowColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

// The toolkit's connection to the X server when the windows are X11 windows.
xcb_connection_t* XConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }
QColor ButtonText() { return QApplication::palette().color(QPalette::ButtonText); }

}  // namespace

TfrmMsgBox::TfrmMsgBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmMsgBox");
  setWindowTitle("Application Message");
  setAttribute(Qt::WA_QuitOnClose, false);  // only the main window ends the program
  setFixedSize(348, 194);
  SetWindowColour(this, Qt::white);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(1, 1, 345, 192);
  SetWindowColour(Panel1, ButtonFace());

  lblCaption = new QLabel(Panel1);
  lblCaption->setObjectName("lblCaption");
  lblCaption->setGeometry(6, 5, 335, 18);
  lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblCaption->setTextFormat(Qt::PlainText);
  lblCaption->setFont(BoldPixelFont(font(), 13));
  SetTextColour(lblCaption, QApplication::palette().color(QPalette::WindowText));

  Image1 = new QLabel(Panel1);
  Image1->setObjectName("Image1");
  Image1->setGeometry(4, 31, 336, 128);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setScaledContents(false);
  Image1->setPixmap(BackgroundPicture());

  lblMessage = new QLabel(Panel1);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setGeometry(0, 36, 334, 119);
  lblMessage->setAlignment(Qt::AlignCenter);
  lblMessage->setWordWrap(true);
  lblMessage->setTextFormat(Qt::PlainText);
  lblMessage->setFont(BoldPixelFont(font(), 13));
  lblMessage->setAttribute(Qt::WA_TranslucentBackground);
  SetMessageColour(QColor(0, 0, 128));

  auto makeButton = [this](const char* name, int left, int tag) {
    auto* b = new QToolButton(Panel1);
    b->setObjectName(name);
    b->setGeometry(left, 164, 79, 22);
    b->setAutoRaise(true);
    b->setFont(BoldPixelFont(font(), 12));
    b->setProperty("Tag", tag);
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::clicked, this, [this, b] { OnButton(b); });
    b->hide();
    return b;
  };
  btnYesOK = makeButton("btnYesOK", 129, 0);
  btnNoCancel = makeButton("btnNoCancel", 259, 1);
}

TfrmMsgBox::~TfrmMsgBox() = default;

QPixmap TfrmMsgBox::BackgroundPicture() {
  // 413 x 139: light blue at both sides, a very pale cyan in the middle.
  QPixmap picture(413, 139);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 413, 0);
  const QColor side(166, 202, 240);
  const QColor middle(236, 255, 255);
  gradient.setColorAt(0.0, side);
  gradient.setColorAt(0.5, middle);
  gradient.setColorAt(1.0, side);
  painter.fillRect(picture.rect(), gradient);
  return picture;
}

int TfrmMsgBox::ScreenColourDepth() const {
  const QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->depth() : 32;
}

QColor TfrmMsgBox::MessageColour() const {
  return lblMessage->palette().color(QPalette::WindowText);
}

void TfrmMsgBox::SetMessageColour(const QColor& colour) { SetTextColour(lblMessage, colour); }

int TfrmMsgBox::ShowMessageBox(const std::string& caption, const std::string& message,
                               uint32_t flags) {
  return ShowMessageBox(QString::fromStdString(caption), QString::fromStdString(message), flags);
}

int TfrmMsgBox::ShowMessageBox(const char* caption, const char* message, uint32_t flags) {
  return ShowMessageBox(QString::fromUtf8(caption), QString::fromUtf8(message), flags);
}

int TfrmMsgBox::ShowMessageBox(const QString& caption, const QString& message, uint32_t flags) {
  TakeShowGuard();

  lblCaption->setText(caption);
  lblMessage->setText(message);
  btnYesOK->hide();
  btnNoCancel->hide();

  PlaceOverActiveForm(this);

  // On a display of 256 colours or fewer the frame and the texts take system colours.
  if (ScreenColourDepth() <= 8) {
    SetWindowColour(this, ButtonFace());
    SetTextColour(lblCaption, ButtonText());
    SetTextColour(btnYesOK, ButtonText());
    SetTextColour(btnNoCancel, ButtonText());
  }

  // In this order, so that a later bit overrides an earlier one.
  if (flags & mbYesNo) {
    btnYesOK->setText(sYes);
    btnNoCancel->setText(sNo);
    btnYesOK->show();
    btnNoCancel->show();
  }
  if (flags & mbOKCancel) {
    btnYesOK->setText(sOK);
    btnNoCancel->setText(sCancel);
    btnYesOK->show();
    btnNoCancel->show();
  }
  if (flags & mbOK) {
    btnYesOK->setText(sOK);
    btnYesOK->show();
  }
  if (flags & mbNoWait) {
    btnYesOK->hide();
    btnNoCancel->hide();
  }
  if (flags & mbRed) SetMessageColour(QColor(255, 0, 0));
  if (flags & mbGreen) SetMessageColour(QColor(0, 128, 0));
  if (flags & mbNavy) SetMessageColour(QColor(0, 0, 128));

  Update();

  if (flags & mbNoWait) {
    if (isVisible()) {
      Close();
      TakeShowGuard();  // the replaced display ended; this one goes on
    }
    setModal(false);
    show();
    Update();
    return 0;
  }

  if (isVisible()) {
    Close();
    TakeShowGuard();
  }
  exec();
  // However the modal show ended (a button, a caller's close, or it could not start),
  // its display is over.
  ReleaseShowGuard();
  return 0;
}

void TfrmMsgBox::Close() { close(); }

void TfrmMsgBox::Update() {
  if (!isVisible()) return;
  // A window that the window system does not show yet takes no paint, and a caller that
  // then keeps the UI thread busy would leave it blank (or black) for all its work.
  // Let the window system show it: window events only, no user input, timers or
  // sockets, until it is on the screen, at most kShowBoundMs.
  QElapsedTimer waited;
  waited.start();
  const auto only = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                    QEventLoop::X11ExcludeTimers;
  while (!OnScreen() && waited.elapsed() < kShowBoundMs) {
    QCoreApplication::processEvents(only);
    if (!OnScreen()) QThread::msleep(5);
  }
  repaint();
  // The picture reaches the display before the caller's work begins.
  if (xcb_connection_t* c = XConnection()) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool TfrmMsgBox::OnScreen() const {
  const QWindow* window = windowHandle();
  if (!window || !window->isExposed()) return false;
  // On X11 the toolkit counts a window exposed once it is mapped, while a window
  // manager may still hold back its frame: the window is on the screen when the
  // X server calls it viewable (it and every window around it mapped).
  xcb_connection_t* c = XConnection();
  if (!c) return true;
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(winId())), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  free(a);
  return viewable;
}

void TfrmMsgBox::OnButton(QObject* sender) {
  result_ = (sender && sender->property("Tag").toInt() != 0) ? 2 : 1;
  ReleaseShowGuard();
  Close();
}

void TfrmMsgBox::closeEvent(QCloseEvent* event) {
  ReleaseShowGuard();
  QDialog::closeEvent(event);
}

void TfrmMsgBox::keyPressEvent(QKeyEvent* event) {
  // A dialog ends on Esc; this box ends only through its buttons, so that a Yes/No
  // box never returns with the result of an earlier click.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmMsgBox::hideEvent(QHideEvent* event) {
  ReleaseShowGuard();
  QDialog::hideEvent(event);
}

void PlaceOverActiveForm(QWidget* form) {
  if (!form) return;
  QWidget* active = QApplication::activeWindow();
  int left, top;
  if (active) {
    const QRect a = active->frameGeometry();
    left = a.left() + a.width() / 2 - form->width() / 2;
    top = a.top() + a.height() / 2 - form->height() / 2;
  } else {
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 0, 0);
    left = g.width() / 2 - form->width() / 2;
    top = g.height() / 2 - form->height() / 2;
  }
  form->move(left, top);
}

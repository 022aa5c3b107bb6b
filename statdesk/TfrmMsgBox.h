// The console's own message box: one frameless window for messages, error boxes and
// "please wait" progress boxes. ShowMessageBox takes a caption, a message and flag
// bits that choose the buttons, the message colour and whether the show is modal:
//   0x10 "Yes"/"No", 0x100 "OK"/"Cancel", 0x1000 "OK" on the first button,
//   0x1 no buttons and not modal, 0x10000 red, 0x100000 green, 0x1000000 navy text.
// 0x11000 is the error box, 0x1000001 the progress box (closed by its caller with
// Close()); a progress box's show returns once the box is painted on the screen, so
// that the caller's work starts under a readable box. After a modal show, Result() tells the button: 1 first, 2 second.
// Texts are shown as plain text, never as rich text. Only the buttons (or a caller's
// Close()) end a box: Esc does nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QLabel;
class QToolButton;
class QWidget;

class TfrmMsgBox : public QDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t mbYesNo = 0x10;
  static constexpr uint32_t mbOKCancel = 0x100;
  static constexpr uint32_t mbOK = 0x1000;
  static constexpr uint32_t mbNoWait = 0x1;
  static constexpr uint32_t mbRed = 0x10000;
  static constexpr uint32_t mbGreen = 0x100000;
  static constexpr uint32_t mbNavy = 0x1000000;
  static constexpr uint32_t ErrorBox = 0x11000;
  static constexpr uint32_t ProgressBox = 0x1000001;

  explicit TfrmMsgBox(QWidget* owner);
  ~TfrmMsgBox() override;

  // Shows the box; a modal show returns when a button ends it, a show without waiting
  // when the box is painted on the screen (see Update). Always yields 0.
  int ShowMessageBox(const QString& caption, const QString& message, uint32_t flags);
  int ShowMessageBox(const std::string& caption, const std::string& message, uint32_t flags);
  int ShowMessageBox(const char* caption, const char* message, uint32_t flags);

  // The form's ordinary close: hides the box and ends a modal show.
  void Close();
  // Repaints the box at once: when it has just been shown, it is first let be shown by
  // the window system (mapped, inside a window manager's frame, exposed) so that the
  // paint lands on the screen; the wait is bounded by kShowBoundMs.
  void Update();
  static constexpr int kShowBoundMs = 10000;

  // 1 after a click on the first button, 2 on the second; kept until the next click.
  int Result() const { return result_; }
  // Whether a display begun by ShowMessageBox is still in progress.
  bool ShowGuardHeld() const { return showGuard_; }
  // Colour of the message text now.
  QColor MessageColour() const;

  // Click handler of both buttons: the sender's tag picks the result.
  void OnButton(QObject* sender);

  // Components, named as in the design.
  QWidget* Panel1 = nullptr;
  QLabel* lblCaption = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* lblMessage = nullptr;
  QToolButton* btnYesOK = nullptr;
  QToolButton* btnNoCancel = nullptr;

 protected:
  // Colour depth in bits per pixel of the screen the box shows on.
  virtual int ScreenColourDepth() const;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void TakeShowGuard() { showGuard_ = true; }
  void ReleaseShowGuard() { showGuard_ = false; }
  void SetMessageColour(const QColor& colour);
  bool OnScreen() const;
  static QPixmap BackgroundPicture();

  bool showGuard_ = false;
  int result_ = 0;
  const QString sYes = QStringLiteral("Yes");
  const QString sNo = QStringLiteral("No");
  const QString sOK = QStringLiteral("OK");
  const QString sCancel = QStringLiteral("Cancel");
};

// Centres a form over the active window, or over the screen when there is none.
void PlaceOverActiveForm(QWidget* form);

// The console's one message box, made by the entry right after the main window.
extern TfrmMsgBox* frmMsgBox;

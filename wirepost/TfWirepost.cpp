#include "TfWirepost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "BlockingCallGuard.h"
#include "CEnv.h"
#include "LanguageSelection.h"
#include "Prjconst.h"
#include "SendNetMessage.h"
#include "TJvBalloonHint.h"
#include "TJvgExtSpeedButton.h"
#include "TLMDFormFill.h"
#include "TLMDStarter.h"
#include "TMemo.h"
#include "WirepostGlobals.h"
#include "WirepostGlyphs.h"

namespace {

QFont SansFont() {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  return f;
}

// "Courier" at 8 pixels. The memos take it as the desktop maps it; the bold labels take
// DejaVu Sans Mono, a fixed-pitch face whose bold has Cyrillic at that size, so that the
// Russian captions read as cleanly as the others.
QFont FixedFont(const QString& family, bool bold) {
  QFont f(family);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPixelSize(8);
  f.setBold(bold);
  return f;
}

QLabel* MakeLabel(QWidget* form, const char* name, const QString& caption, const QRect& at) {
  auto* label = new QLabel(caption, form);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(at);
  label->setFont(FixedFont(QStringLiteral("DejaVu Sans Mono"), true));
  label->setAttribute(Qt::WA_TranslucentBackground);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
  label->setPalette(pal);
  return label;
}

TMemo* MakeMemo(QWidget* form, const char* name, const QRect& at, const QColor& background) {
  auto* memo = new TMemo(form);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setGeometry(at);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setFont(FixedFont(QStringLiteral("Courier"), false));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(true);  // Tab moves on, as in a memo that wants no tabs
  QPalette pal = memo->palette();
  pal.setColor(QPalette::Base, background);
  pal.setColor(QPalette::Text, Qt::black);
  memo->setPalette(pal);
  return memo;
}

TJvgExtSpeedButton* MakeButton(QWidget* form, const char* name, const QString& caption, const QString& hint,
                               const QPixmap& glyph, const QRect& at) {
  auto* button = new TJvgExtSpeedButton(form);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(at);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(QIcon(glyph));
  button->setFont(SansFont());
  button->SetFrameColor(Qt::black);
  button->SetFace(TJvgExtSpeedButton::Face::Normal, QColor(192, 192, 192), TJvgExtSpeedButton::Bevel::Raised);
  button->SetFace(TJvgExtSpeedButton::Face::Hot, QColor(252, 248, 240), TJvgExtSpeedButton::Bevel::Raised);
  button->SetFace(TJvgExtSpeedButton::Face::Pressed, QColor(232, 228, 220), TJvgExtSpeedButton::Bevel::Lowered);
  // While a send holds the window the buttons are off: their captions stay readable in
  // the system's grey for unavailable text, darker than the silver face.
  QPalette pal = button->palette();
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  button->setPalette(pal);
  return button;
}

char KeyOf(const QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return 13;
  const QString text = event->text();
  return text.size() == 1 && text.at(0).unicode() < 0x80 ? static_cast<char>(text.at(0).unicode()) : 0;
}

}  // namespace

TfWirepost::TfWirepost(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
  // The design's components.
  setObjectName(QStringLiteral("fWirepost"));
  setFont(SansFont());
  setWindowIcon(WirepostGlyphs::WindowIcon());
  QApplication::setCursorFlashTime(1000);  // the caret blinks every 500 ms

  Label2 = MakeLabel(this, "Label2", QStringLiteral("To: User/Computer"), QRect(38, 0, 154, 13));

  Button1 = MakeButton(this, "Button1", QStringLiteral("Send"),
                       QStringLiteral("Send message with this text to this user on this computer"),
                       WirepostGlyphs::Send(), QRect(257, 13, 94, 22));

  Memo1 = MakeMemo(this, "Memo1", QRect(0, 63, 256, 111), Qt::white);
  Memo1->setPlainText(QStringLiteral("Put your message here"));
  Memo1->SetMaxLength(300);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(WirepostGlyphs::Envelope(32));
  Image2->setGeometry(3, 9, 32, 32);
  Image2->setAttribute(Qt::WA_TranslucentBackground);

  LMDFormFill1 = new TLMDFormFill(this);
  LMDFormFill1->setObjectName(QStringLiteral("LMDFormFill1"));
  LMDFormFill1->SetStyle(TLMDFormFill::Style::Elliptic);
  LMDFormFill1->SetColors(Qt::white, QColor(192, 192, 192));

  JvBalloonHint1 = new TJvBalloonHint(this);
  JvBalloonHint1->setObjectName(QStringLiteral("JvBalloonHint1"));
  JvBalloonHint1->SetHeader(QStringLiteral("Info:"));
  JvBalloonHint1->SetIcon(TJvBalloonHint::Icon::Info);
  JvBalloonHint1->SetShowCloseButton(true);
  JvBalloonHint1->SetApplicationHint(true);

  // The log pane: read-only, in the system's scroll-bar colour.
  Memo2 = MakeMemo(this, "Memo2", QRect(0, 192, 351, 103), QColor(200, 200, 200));
  Memo2->setReadOnly(true);
  Memo2->SetMaxLength(300);

  Button2 = MakeButton(this, "Button2", QStringLiteral("Clear all"), QStringLiteral("Clears message and user name"),
                       WirepostGlyphs::ClearAll(), QRect(256, 101, 94, 22));
  Button3 = MakeButton(this, "Button3", QStringLiteral("Clear log"), QStringLiteral("Clears log text"),
                       WirepostGlyphs::ClearLog(), QRect(257, 73, 94, 22));
  Label4 = MakeLabel(this, "Label4", QStringLiteral("Message"), QRect(0, 46, 64, 13));
  Label5 = MakeLabel(this, "Label5", QStringLiteral("Log"), QRect(3, 175, 28, 13));
  Helpbtn = MakeButton(this, "Helpbtn", QStringLiteral("Help"), QStringLiteral("Shows help file"),
                       WirepostGlyphs::Help(), QRect(257, 152, 94, 22));

  helps = new TLMDStarter(this);
  helps->setObjectName(QStringLiteral("helps"));
  helps->Command = QStringLiteral("helpprg.chm");

  Edit2 = new QLineEdit(QStringLiteral("User Name"), this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(40, 14, 211, 21);
  Edit2->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7f9db9; background: white; padding: 0 2px; }"));

  // Tab order: the message, the log, the recipient.
  setTabOrder(Memo1, Memo2);
  setTabOrder(Memo2, Edit2);

  connect(Button1, &QToolButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QToolButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QToolButton::clicked, this, [this] { Button3Click(Button3); });
  connect(Helpbtn, &QToolButton::clicked, this, [this] { HelpbtnClick(Helpbtn); });
  Edit2->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);

  // Sized to its controls.
  setFixedSize(351, 295);

  // The language: stored choice, then once more by the user's locale.
  InitLocalizer("lng", AppEnv->TempFolder);
  SelectLanguageByLocale();

  Memo1->SetMaxLength(300);

  // Labels size themselves to their text: a longer translation widens them.
  for (QLabel* label : {Label2, Label4, Label5}) {
    int wanted = label->sizeHint().width();
    if (wanted > label->width()) label->resize(wanted, label->height());
  }
}

void TfWirepost::Log(const std::string& line) { Memo2->AddLine(line); }

void TfWirepost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (!centred_) {
    centred_ = true;
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    Memo1->setFocus();
  }
  FormShow(this);
}

void TfWirepost::FormShow(QObject*) {
  if (!CommandLineText.empty()) Edit2->setText(QString::fromStdString(CommandLineText));
  setWindowTitle(QString::fromStdString(AppEnv->AppName + " v " + AppEnv->VersionText));
}

void TfWirepost::keyPressEvent(QKeyEvent* event) {
  // Only what the window itself receives, not what a control with the focus passed on
  // (the recipient field leaves Enter to its parent).
  QWidget* focus = focusWidget();
  if (focus == nullptr || focus == this) {
    char key = KeyOf(event);
    if (key) FormKeyPress(this, key);
  }
  QWidget::keyPressEvent(event);
}

bool TfWirepost::eventFilter(QObject* watched, QEvent* event) {
  // A disabled control (during a send) takes no input, the handlers' included.
  if (auto* w = qobject_cast<QWidget*>(watched); w && !w->isEnabled()) return false;
  if (watched == Edit2) {
    if (event->type() == QEvent::KeyPress) {
      char key = KeyOf(static_cast<QKeyEvent*>(event));
      if (key) Edit21KeyPress(Edit2, key);
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Edit21Click(Edit2);
    }
  } else if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Memo1Click(Memo1);
  }
  return false;  // the control gets the event unchanged
}

void TfWirepost::FormKeyPress(QObject* Sender, char& Key) { Edit21KeyPress(Sender, Key); }

void TfWirepost::Button1Click(QObject*) {
  const std::string recipient = Edit2->text().toStdString();
  const std::string message = Memo1->Text();
  // Clicks and keys that come while the send blocks the window are dropped when it
  // returns, not replayed as further sends or clearings; what is typed into the
  // message field meanwhile stays.
  BlockingCallGuard::Run({Button1, Button2, Button3, Helpbtn, Edit2}, [&] { SendNetMessage(recipient, message); });
}

void TfWirepost::Edit21KeyPress(QObject*, char& Key) {
  if (Key == 13) Button1->click();
}

void TfWirepost::Edit21Click(QObject*) {
  if (Edit2->text().toStdString() == LoadResString(SUserName)) {
    Edit2->clear();
    Log(LoadResString(SClearedUserName));
  }
}

void TfWirepost::Memo1Click(QObject*) {
  if (Memo1->Text().find(LoadResString(SPutYourMessageHer)) != std::string::npos) {
    Memo1->clear();
    Log(LoadResString(SClearedMessageText));
  }
}

void TfWirepost::Button2Click(QObject*) {
  Edit2->clear();
  Memo1->clear();
  Log(LoadResString(SClearingClearing));
}

void TfWirepost::Button3Click(QObject*) {
  Memo2->clear();
  Log(LoadResString(SClearingClearing1));
}

void TfWirepost::HelpbtnClick(QObject*) {
  // "loaded!" only when a viewer took the file; otherwise the line says why nothing opened.
  Log(LoadResString(helps->Execute() ? SLoadingHelpFile : SLoadingHelpFileNoViewer));
}

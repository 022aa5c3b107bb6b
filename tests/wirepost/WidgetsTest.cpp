// The component stand-ins the window is built from: the speed button's three faces,
// the gradient fill in both styles, the balloon hints' coming and going, and the guard
// that drops the input made while a blocking call held the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

#include "BlockingCallGuard.h"
#include "TJvBalloonHint.h"
#include "TJvgExtSpeedButton.h"
#include "TLMDFormFill.h"

namespace {

using Face = TJvgExtSpeedButton::Face;

TEST(SpeedButton, FaceFollowsTheMouseAndThePressWithItsColour) {
  QWidget form;
  auto* button = new TJvgExtSpeedButton(&form);
  button->setGeometry(0, 0, 94, 22);
  button->SetFace(Face::Normal, QColor(192, 192, 192), TJvgExtSpeedButton::Bevel::Raised);
  button->SetFace(Face::Hot, QColor(252, 248, 240), TJvgExtSpeedButton::Bevel::Raised);
  button->SetFace(Face::Pressed, QColor(232, 228, 220), TJvgExtSpeedButton::Bevel::Lowered);
  form.show();
  // A point on the face away from frame, bevel, glyph and caption.
  auto faceAt = [&] { return button->grab().toImage().pixelColor(4, 11); };
  EXPECT_EQ(button->CurrentFace(), Face::Normal);
  EXPECT_EQ(faceAt(), QColor(192, 192, 192));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->CurrentFace(), Face::Hot);
  EXPECT_EQ(faceAt(), QColor(252, 248, 240));
  button->setDown(true);
  EXPECT_EQ(button->CurrentFace(), Face::Pressed);
  EXPECT_EQ(faceAt(), QColor(232, 228, 220));
  button->setDown(false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(button->CurrentFace(), Face::Normal);
  EXPECT_EQ(button->grab().toImage().pixelColor(0, 0), QColor(Qt::black));  // the frame
}

TEST(FormFill, EllipticAndHorizontalGradients) {
  QWidget form;
  form.resize(200, 100);
  auto* fill = new TLMDFormFill(&form);
  fill->SetColors(Qt::white, QColor(192, 192, 192));
  form.show();
  QImage elliptic = form.grab().toImage();
  EXPECT_GT(elliptic.pixelColor(100, 50).lightness(), 250);
  EXPECT_EQ(elliptic.pixelColor(1, 1), QColor(192, 192, 192));
  EXPECT_EQ(elliptic.pixelColor(198, 98), QColor(192, 192, 192));

  fill->SetStyle(TLMDFormFill::Style::Horizontal);
  fill->SetColors(QColor(255, 0, 0), QColor(0, 0, 255));
  QImage horizontal = form.grab().toImage();
  EXPECT_GT(horizontal.pixelColor(1, 50).red(), 240);
  EXPECT_GT(horizontal.pixelColor(198, 50).blue(), 240);
  EXPECT_EQ(horizontal.pixelColor(100, 2), horizontal.pixelColor(100, 97));  // same down a column
}

TEST(BalloonHint, TakesOverToolTipsOnlyWhileInstalledAndGoesWhenTheMouseLeaves) {
  QWidget form;
  auto* target = new QLabel("x", &form);
  target->setToolTip("A hint");
  auto* plain = new QLabel("y", &form);
  plain->move(0, 40);
  form.show();
  TJvBalloonHint hints;
  hints.SetHeader("Information:");

  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), target->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(target, &help);
  EXPECT_EQ(hints.Balloon(), nullptr);  // not installed yet

  hints.SetApplicationHint(true);
  QApplication::sendEvent(target, &help);
  ASSERT_NE(hints.Balloon(), nullptr);
  EXPECT_EQ(hints.CurrentText(), "A hint");
  EXPECT_EQ(hints.CurrentAnchor(), target);
  EXPECT_EQ(hints.Balloon()->findChild<QLabel*>("BalloonHeader")->text(), "Information:");

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(target, &leave);
  EXPECT_EQ(hints.Balloon(), nullptr);

  // A widget without a hint shows nothing.
  QHelpEvent none(QEvent::ToolTip, QPoint(1, 1), plain->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(plain, &none);
  EXPECT_EQ(hints.Balloon(), nullptr);

  hints.SetApplicationHint(false);
  QApplication::sendEvent(target, &help);
  EXPECT_EQ(hints.Balloon(), nullptr);
}

// A window with a button, a field whose Enter counts as a press of the button, a
// field whose typed text may stay, and a button that is off already.
class GuardedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 200);
    button_ = new QPushButton("Send", &window_);
    button_->setGeometry(10, 10, 80, 24);
    button_->setFocusPolicy(Qt::NoFocus);  // as the speed buttons: a click leaves the focus where it is
    QObject::connect(button_, &QPushButton::clicked, [this] { ++presses_; });
    recipient_ = new QLineEdit(&window_);
    recipient_->setGeometry(10, 50, 200, 24);
    QObject::connect(recipient_, &QLineEdit::returnPressed, [this] { ++presses_; });
    message_ = new QLineEdit(&window_);
    message_->setGeometry(10, 90, 200, 24);
    off_ = new QPushButton("Off", &window_);
    off_->setGeometry(10, 130, 80, 24);
    off_->setEnabled(false);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // Input as the window system hands it over: posted to the window, handled when the
  // UI thread next looks at its events.
  void PostClick(QWidget* on) {
    const QPointF at = on->mapTo(&window_, on->rect().center());
    const QPointF global = window_.mapToGlobal(at);
    QCoreApplication::postEvent(window_.windowHandle(), new QMouseEvent(QEvent::MouseButtonPress, at, at, global,
                                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(window_.windowHandle(), new QMouseEvent(QEvent::MouseButtonRelease, at, at, global,
                                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  }
  void PostKey(int key, const QString& text) {
    QCoreApplication::postEvent(window_.windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(window_.windowHandle(), new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  }
  QList<QWidget*> Guarded() const { return {button_, recipient_, off_}; }

  QWidget window_;
  QPushButton* button_;
  QLineEdit* recipient_;
  QLineEdit* message_;
  QPushButton* off_;
  int presses_ = 0;
};

TEST_F(GuardedWindow, InputMadeDuringTheCallIsDroppedWhereItWouldHaveActedAgain) {
  recipient_->setFocus();
  // What the window does with such input unguarded: the button is pressed again.
  PostClick(button_);
  PostKey(Qt::Key_Return, "\r");
  QCoreApplication::processEvents();
  ASSERT_EQ(presses_, 2);
  presses_ = 0;

  bool disabledDuringCall = false;
  BlockingCallGuard::Run(Guarded(), [&] {
    disabledDuringCall = !button_->isEnabled() && !recipient_->isEnabled();
    // Three clicks and an Enter in the recipient field while the call holds the window,
    // and letters typed meanwhile.
    for (int i = 0; i < 3; ++i) PostClick(button_);
    PostKey(Qt::Key_Return, "\r");
    PostKey(Qt::Key_X, "x");
  });
  EXPECT_TRUE(disabledDuringCall);
  QCoreApplication::processEvents();
  EXPECT_EQ(presses_, 0);
  EXPECT_EQ(recipient_->text(), "");  // the keys reached no control either
  EXPECT_EQ(message_->text(), "");
  // Back as it was: enabled, the focus in the recipient field, the one that was off stays off.
  EXPECT_TRUE(button_->isEnabled());
  EXPECT_TRUE(recipient_->isEnabled());
  EXPECT_FALSE(off_->isEnabled());
  EXPECT_EQ(window_.focusWidget(), recipient_);
  // And it takes input again.
  PostClick(button_);
  QCoreApplication::processEvents();
  EXPECT_EQ(presses_, 1);
}

TEST_F(GuardedWindow, TextTypedIntoAnUnguardedFieldStaysAndARaisingCallEndsTheSame) {
  message_->setFocus();
  EXPECT_THROW(BlockingCallGuard::Run(Guarded(),
                                      [&] {
                                        PostKey(Qt::Key_A, "a");
                                        PostKey(Qt::Key_B, "b");
                                        PostClick(button_);
                                        throw std::runtime_error("the call failed");
                                      }),
               std::runtime_error);
  QCoreApplication::processEvents();
  EXPECT_EQ(message_->text(), "ab");
  EXPECT_EQ(presses_, 0);
  EXPECT_TRUE(button_->isEnabled());
  EXPECT_TRUE(recipient_->isEnabled());
  EXPECT_EQ(window_.focusWidget(), message_);
}

}  // namespace

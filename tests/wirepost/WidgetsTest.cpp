// The component stand-ins the window is built from: the speed button's three faces,
// the gradient fill in both styles, and the balloon hints' coming and going.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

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

}  // namespace

// The message box: buttons, colours and modality by flag bits, the result of a click,
// the show guard across replaced shows, placement and the colour-depth rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>

#include "TfrmMsgBox.h"

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);

// What a show looks like while it is on display.
struct Seen {
  bool visible = false;
  bool modal = false;
  bool yesShown = false;
  bool noShown = false;
  QString yesText, noText;
  QColor colour;
};

Seen Look(TfrmMsgBox& box) {
  Seen s;
  s.visible = box.isVisible();
  s.modal = QApplication::activeModalWidget() == &box;
  s.yesShown = box.btnYesOK->isVisible();
  s.noShown = box.btnNoCancel->isVisible();
  s.yesText = box.btnYesOK->text();
  s.noText = box.btnNoCancel->text();
  s.colour = box.MessageColour();
  return s;
}

// Shows the box; while a modal show runs, looks at it and then clicks `button`
// (0 first, 1 second, -1 the caller's close). A show that does not block returns at once.
Seen ShowAndAnswer(TfrmMsgBox& box, uint32_t flags, int button = 0,
                   const QString& message = "message") {
  Seen seen;
  bool answered = false;
  // Local timers: they die with this call, so an answer that a show without waiting
  // never needed cannot fire later.
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, &box, [&] {
    seen = Look(box);
    answered = true;
    if (button == 0) box.btnYesOK->click();
    else if (button == 1) box.btnNoCancel->click();
    else box.Close();
  });
  answer.start(0);
  // A watchdog so that a show that never ends fails instead of hanging.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &box, [&] { box.Close(); });
  watchdog.start(10000);
  box.ShowMessageBox("caption", message, flags);
  if (!answered) seen = Look(box);  // the show did not block
  return seen;
}

class MsgBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    box.Close();
    QApplication::processEvents();
  }
  TfrmMsgBox box{nullptr};
};

struct FlagCase {
  const char* name;
  uint32_t flags;
  bool modal;
  bool yesShown;
  const char* yesText;
  bool noShown;
  const char* noText;
};

TEST_F(MsgBoxTest, FlagBitsChooseButtonsAndModality) {
  const FlagCase cases[] = {
      {"error box", 0x11000, true, true, "OK", false, nullptr},
      {"yes/no", 0x10, true, true, "Yes", true, "No"},
      {"ok/cancel", 0x100, true, true, "OK", true, "Cancel"},
      {"ok/cancel with ok", 0x100 | 0x1000, true, true, "OK", true, "Cancel"},
      {"yes/no with ok keeps no", 0x10 | 0x1000, true, true, "OK", true, "No"},
      {"yes/no without waiting", 0x10 | 0x1, false, false, nullptr, false, nullptr},
      {"progress box", 0x1000001, false, false, nullptr, false, nullptr},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Seen s = ShowAndAnswer(box, c.flags);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.modal, c.modal);
    EXPECT_EQ(s.yesShown, c.yesShown);
    EXPECT_EQ(s.noShown, c.noShown);
    if (c.yesText) {
      EXPECT_EQ(s.yesText, c.yesText);
    }
    if (c.noText) {
      EXPECT_EQ(s.noText, c.noText);
    }
    // The button ends a modal show; a box without waiting stays up.
    EXPECT_EQ(box.isVisible(), !c.modal);
    box.Close();
  }
}

TEST_F(MsgBoxTest, ErrorBoxPlacesItsOneButtonAtTheLeftPlace) {
  bool seen = false;
  QTimer::singleShot(0, &box, [&] {
    EXPECT_EQ(box.btnYesOK->geometry(), QRect(129, 164, 79, 22));
    EXPECT_EQ(box.lblMessage->text(), "Can't connect!");
    EXPECT_EQ(box.lblCaption->text(), "Connection Error!");
    seen = true;
    box.btnYesOK->click();
  });
  box.ShowMessageBox("Connection Error!", "Can't connect!", TfrmMsgBox::ErrorBox);
  EXPECT_TRUE(seen);
  EXPECT_EQ(box.Result(), 1);
}

TEST_F(MsgBoxTest, ResultTellsWhichButtonEndedTheShow) {
  ShowAndAnswer(box, 0x10, 1);
  EXPECT_EQ(box.Result(), 2);
  ShowAndAnswer(box, 0x10, 0);
  EXPECT_EQ(box.Result(), 1);
  // A show ended by the caller's close leaves the last result as it was.
  ShowAndAnswer(box, 0x100, -1);
  EXPECT_EQ(box.Result(), 1);
}

TEST_F(MsgBoxTest, EscDoesNotEndABoxOnlyItsButtonsDo) {
  ShowAndAnswer(box, 0x10, 0);
  ASSERT_EQ(box.Result(), 1);
  bool stillUp = false;
  QTimer::singleShot(0, &box, [&] {
    // Esc where the keyboard is: on the first button, passed on to the box.
    QTest::keyClick(box.btnYesOK, Qt::Key_Escape);
    QApplication::processEvents();
    stillUp = box.isVisible() && QApplication::activeModalWidget() == &box;
    box.btnNoCancel->click();
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &box, [&] { box.Close(); });
  watchdog.start(10000);
  box.ShowMessageBox("caption", "Yes or no?", 0x10);
  EXPECT_TRUE(stillUp) << "Esc ended the box";
  EXPECT_EQ(box.Result(), 2) << "the show ends with the button's result, not an earlier one";
}

TEST_F(MsgBoxTest, ColourComesFromTheColourBitsAndIsKeptWithoutOne) {
  EXPECT_EQ(box.MessageColour(), kNavy) << "navy at start";
  EXPECT_EQ(ShowAndAnswer(box, 0x11000).colour, kRed);
  EXPECT_EQ(ShowAndAnswer(box, 0x10).colour, kRed) << "no colour bit keeps the last colour";
  EXPECT_EQ(ShowAndAnswer(box, 0x10 | 0x100000).colour, kGreen);
  // Later bits win: red, green and navy together give navy.
  EXPECT_EQ(ShowAndAnswer(box, 0x1000 | 0x10000 | 0x100000 | 0x1000000).colour, kNavy);
}

TEST_F(MsgBoxTest, ErrorProgressErrorKeepsColoursAndGuard) {
  EXPECT_EQ(ShowAndAnswer(box, 0x11000).colour, kRed);
  EXPECT_FALSE(box.ShowGuardHeld());

  Seen progress = ShowAndAnswer(box, 0x1000001, 0, "Receiving data, please wait...");
  EXPECT_EQ(progress.colour, kNavy);
  EXPECT_FALSE(progress.modal);
  EXPECT_TRUE(box.isVisible());
  EXPECT_TRUE(box.ShowGuardHeld()) << "a progress box is a display in progress";

  // The error box replaces the progress box that is showing.
  Seen error = ShowAndAnswer(box, 0x11000);
  EXPECT_EQ(error.colour, kRed);
  EXPECT_TRUE(error.modal);
  EXPECT_TRUE(error.yesShown);
  EXPECT_FALSE(box.isVisible());
  EXPECT_FALSE(box.ShowGuardHeld());
}

TEST_F(MsgBoxTest, ProgressBoxClosedByItsCallerFreesTheGuard) {
  box.ShowMessageBox("Processing data", "Processing data, please wait...", 0x1000001);
  EXPECT_TRUE(box.isVisible());
  EXPECT_TRUE(box.ShowGuardHeld());
  box.Close();
  EXPECT_FALSE(box.isVisible());
  EXPECT_FALSE(box.ShowGuardHeld());
  // A following error box shows and its button closes it.
  Seen s = ShowAndAnswer(box, 0x11000);
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.modal);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.Result(), 1);
}

TEST_F(MsgBoxTest, ProgressBoxIsOnScreenBeforeTheCallerGoesOnAndRunsNoTimer) {
  // The caller keeps the UI thread busy after the show: the box must already be shown
  // by the window system, and nothing else (a due timer) may run inside the show.
  bool ticked = false;
  QTimer due;
  due.setSingleShot(true);
  QObject::connect(&due, &QTimer::timeout, [&] { ticked = true; });
  due.start(0);
  box.ShowMessageBox("Receiving data", "Receiving data, please wait...", 0x1000001);
  box.Update();
  ASSERT_NE(box.windowHandle(), nullptr);
  EXPECT_TRUE(box.windowHandle()->isExposed());
  EXPECT_FALSE(ticked);
  QApplication::processEvents();
  EXPECT_TRUE(ticked);
}

TEST_F(MsgBoxTest, ProgressTextPassesFromOneProgressBoxToTheNext) {
  box.ShowMessageBox("Receiving data", "Receiving data, please wait...", 0x1000001);
  box.ShowMessageBox("Processing data", "Processing data, please wait...", 0x1000001);
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.lblCaption->text(), "Processing data");
  EXPECT_EQ(box.lblMessage->text(), "Processing data, please wait...");
}

TEST_F(MsgBoxTest, TextsAreShownAsPlainText) {
  const QString markup = "<b>server</b> & <a href='x'>link</a>";
  box.ShowMessageBox(markup, markup, 0x1000001);
  // What is painted: the characters as typed, not bold text and a link.
  auto painted = [](QLabel* label) {
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  QLabel plain(markup);
  plain.setTextFormat(Qt::PlainText);
  for (QLabel* shown : {box.lblMessage, box.lblCaption}) {
    plain.setFont(shown->font());
    plain.setAlignment(shown->alignment());
    plain.setWordWrap(shown->wordWrap());
    plain.setPalette(shown->palette());
    plain.resize(shown->size());
    EXPECT_EQ(painted(shown), painted(&plain)) << shown->objectName().toStdString();
  }
}

TEST_F(MsgBoxTest, WithoutActiveWindowTheBoxIsCentredOnTheScreen) {
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  box.ShowMessageBox("c", "m", 0x1000001);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(box.x(), screen.width() / 2 - 348 / 2);
  EXPECT_EQ(box.y(), screen.height() / 2 - 194 / 2);
}

TEST_F(MsgBoxTest, TheBoxIsCentredOverTheActiveWindow) {
  QWidget owner;
  owner.setGeometry(100, 80, 501, 301);
  owner.show();
  QApplication::setActiveWindow(&owner);
  ASSERT_EQ(QApplication::activeWindow(), &owner);
  box.ShowMessageBox("c", "m", 0x1000001);
  const QRect a = owner.frameGeometry();
  EXPECT_EQ(box.x(), a.left() + a.width() / 2 - 348 / 2);
  EXPECT_EQ(box.y(), a.top() + a.height() / 2 - 194 / 2);
  box.Close();
  owner.close();
  QApplication::setActiveWindow(nullptr);
}

class ShallowBox : public TfrmMsgBox {
 public:
  explicit ShallowBox(int depth) : TfrmMsgBox(nullptr), depth_(depth) {}

 protected:
  int ScreenColourDepth() const override { return depth_; }

 private:
  int depth_;
};

TEST(MsgBoxColourDepth, FewColoursGiveSystemColoursButKeepTheMessageColour) {
  const QColor face = QApplication::palette().color(QPalette::Button);
  const QColor text = QApplication::palette().color(QPalette::ButtonText);
  ASSERT_NE(face, QColor(Qt::white));
  for (int depth : {8, 4, 1}) {
    SCOPED_TRACE(depth);
    ShallowBox box(depth);
    box.ShowMessageBox("c", "m", 0x1 | 0x10000);
    EXPECT_EQ(box.palette().color(QPalette::Window), face);
    EXPECT_EQ(box.lblCaption->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(box.btnYesOK->palette().color(QPalette::ButtonText), text);
    EXPECT_EQ(box.btnNoCancel->palette().color(QPalette::ButtonText), text);
    EXPECT_EQ(box.MessageColour(), kRed);
    box.Close();
  }
  ShallowBox deep(16);
  deep.ShowMessageBox("c", "m", 0x1000001);
  EXPECT_EQ(deep.palette().color(QPalette::Window), QColor(Qt::white));
  deep.Close();
}

TEST(MsgBoxDesign, FramelessWindowWithGradientPicture) {
  TfrmMsgBox box(nullptr);
  EXPECT_FALSE(box.btnYesOK->isVisibleTo(&box));
  EXPECT_FALSE(box.btnNoCancel->isVisibleTo(&box));
  const QPixmap picture = box.Image1->pixmap();
  ASSERT_EQ(picture.size(), QSize(413, 139));
  const QImage image = picture.toImage();
  const QColor left = image.pixelColor(0, 70), middle = image.pixelColor(206, 70),
               right = image.pixelColor(412, 70);
  EXPECT_EQ(left, right);
  EXPECT_GT(middle.lightness(), left.lightness());
  EXPECT_GT(middle.green(), middle.red()) << "pale cyan in the middle";
  EXPECT_GT(left.blue(), left.red()) << "light blue at the sides";
  EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(0, 138)) << "horizontal gradient";
}

}  // namespace

// The message sender's window driven like an operator would: the design, the caption
// and the command line, the placeholders, Enter, the clear buttons, the limits of the
// two memos, the help button, and screenshots.
#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <filesystem>

#include "CEnv.h"
#include "CommandLine.h"
#include "Exception.h"
#include "ModalBoxCatcher.h"
#include "ShowException.h"
#include "ConnectionCounter.h"
#include "DamagedSettingsBox.h"
#include "RegistryStore.h"
#include "TJvBalloonHint.h"
#include "TJvgExtSpeedButton.h"
#include "TLMDFormFill.h"
#include "TLMDStarter.h"
#include "TMemo.h"
#include "TestEnv.h"
#include "WirepostFixture.h"
#include "WirepostGlobals.h"

namespace {

using Face = TJvgExtSpeedButton::Face;
using Bevel = TJvgExtSpeedButton::Bevel;

TEST_F(WirepostTest, WindowHasTheDesignedComponentsTextsAndLooks) {
  MakeForm();
  struct Place {
    QWidget* widget;
    QRect at;
  } places[] = {
      {form_->Label2, {38, 0, 154, 13}},    {form_->Image2, {3, 9, 32, 32}},
      {form_->Edit2, {40, 14, 211, 21}},    {form_->Button1, {257, 13, 94, 22}},
      {form_->Label4, {0, 46, 64, 13}},     {form_->Memo1, {0, 63, 256, 111}},
      {form_->Button3, {257, 73, 94, 22}},  {form_->Button2, {256, 101, 94, 22}},
      {form_->Helpbtn, {257, 152, 94, 22}}, {form_->Label5, {3, 175, 28, 13}},
      {form_->Memo2, {0, 192, 351, 103}},
  };
  // Each entry's object name goes into the failure message, so a mismatch names the control that
  // moved or resized.
  for (const Place& p : places) EXPECT_EQ(p.widget->geometry(), p.at) << p.widget->objectName().toStdString();
  EXPECT_EQ(form_->size(), QSize(351, 295));  // sized to its controls

  // The window stays above other windows and can be minimized but has no maximize button.
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);

  EXPECT_EQ(form_->Label2->text(), "To: User/Computer");
  EXPECT_EQ(form_->Label4->text(), "Message");
  EXPECT_EQ(form_->Label5->text(), "Log");
  EXPECT_EQ(form_->Edit2->text(), "User Name");
  EXPECT_EQ(form_->Memo1->Text(), "Put your message here");
  EXPECT_EQ(form_->Memo1->MaxLength(), 300);
  EXPECT_TRUE(form_->Memo2->isReadOnly());
  EXPECT_EQ(form_->Memo2->MaxLength(), 300);
  EXPECT_TRUE(form_->Memo2->Lines().isEmpty());

  struct Button {
    TJvgExtSpeedButton* button;
    const char* caption;
    const char* hint;
  } buttons[] = {
      {form_->Button1, "Send", "Send message with this text to this user on this computer"},
      {form_->Button3, "Clear log", "Clears log text"},
      {form_->Button2, "Clear all", "Clears message and user name"},
      {form_->Helpbtn, "Help", "Shows help file"},
  };
  // Every speed button gets the same three face colours, a lowered bevel only when pressed, a
  // black frame and no focus, so a click on any of them leaves the keyboard focus in the field
  // that had it.
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->toolTip(), b.hint);
    EXPECT_FALSE(b.button->icon().isNull());
    EXPECT_EQ(b.button->FaceColor(Face::Normal), QColor(192, 192, 192));
    EXPECT_EQ(b.button->FaceColor(Face::Hot), QColor(252, 248, 240));
    EXPECT_EQ(b.button->FaceColor(Face::Pressed), QColor(232, 228, 220));
    EXPECT_EQ(b.button->FaceBevel(Face::Pressed), Bevel::Lowered);
    EXPECT_EQ(b.button->FrameColor(), QColor(Qt::black));
    EXPECT_EQ(b.button->focusPolicy(), Qt::NoFocus);
  }

  EXPECT_EQ(form_->JvBalloonHint1->Header(), "Info:");
  EXPECT_TRUE(form_->JvBalloonHint1->ApplicationHint());
  EXPECT_TRUE(form_->JvBalloonHint1->ShowCloseButton());
  EXPECT_EQ(form_->LMDFormFill1->GetStyle(), TLMDFormFill::Style::Elliptic);
  EXPECT_EQ(form_->helps->Command, "helpprg.chm");
}

TEST_F(WirepostTest, BackgroundIsWhiteInTheCentreAndSilverAtTheCorners) {
  MakeForm();
  QImage image = form_->grab().toImage();
  // Between the two memos, near the middle; and the top right corner.
  QColor centre = image.pixelColor(175, 183);
  // Column 350 is the last column of the window and row 2 is above Button1's top at 13, so this
  // pixel shows only the fill; the tolerance of 8 accepts a shade close to silver.
  QColor corner = image.pixelColor(350, 2);
  EXPECT_GT(centre.lightness(), 235);
  EXPECT_NEAR(corner.red(), 192, 8);
  EXPECT_NEAR(corner.green(), 192, 8);
  EXPECT_NEAR(corner.blue(), 192, 8);
}

TEST_F(WirepostTest, ShowPutsTheCommandLineIntoTheRecipientAndBuildsTheCaption) {
  const char* lines[] = {"", "WORKPC", "two words", "\"Quoted Name\" and more"};
  // Each round sets CommandLineText before building a fresh window, because the window reads the
  // text when it is shown; an empty line leaves the placeholder in the recipient field.
  for (const char* line : lines) {
    CommandLineText = line;
    MakeForm();
    EXPECT_EQ(form_->Edit2->text().toStdString(), *line ? std::string(line) : "User Name") << line;
    // The caption is the environment's application name, then " v " and the version text, whatever
    // the command line held.
    EXPECT_EQ(form_->windowTitle().toStdString(),
              "Movra Wirepost (Tallivex Edition) v " + AppEnv->VersionText);
    form_.reset();
  }
}

TEST(WirepostCommandLine, TailIsTheArgumentsJoinedBySingleBlanks) {
  struct Case {
    std::vector<const char*> argv;
    const char* tail;
  } cases[] = {
      {{"Wirepost"}, ""},
      {{"Wirepost", "WORKPC"}, "WORKPC"},
      {{"Wirepost", "John", "Smith"}, "John Smith"},
      {{"Wirepost", "\"Quoted", "Name\"", "  two"}, "\"Quoted Name\"   two"},
  };
  // The last case keeps the blanks inside an argument: "\"Quoted", "Name\"" and "  two" are joined
  // with one blank between each, giving three blanks before "two", and the quotes are not
  // interpreted.
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineTail(static_cast<int>(c.argv.size()), c.argv.data()), c.tail);
  }
}

TEST(WirepostExceptionBox, ShowsTheMessageWithAFullStopUnderTheApplicationTitle) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {{"Cannot create the temporary folder", "Cannot create the temporary folder."},
               {"Done.", "Done."},
               {"Stop!", "Stop!"},
               {"What?", "What?."},  // the class library's rule: any last character above '.'
               {"", ""}};
  // '!' is 0x21 and '.' is 0x2E, so "Stop!" ends at or below the full stop and stays as it is; 'r'
  // and '?' are above it, so those messages gain a full stop; the empty message stays empty.
  for (const Case& c : cases) EXPECT_EQ(ExceptionBoxText(c.message), c.shown);
  // The catcher collects the modal boxes raised while it exists, with their titles and texts, so
  // the test can check what would have been shown.
  ModalBoxCatcher boxes;
  ShowException(Exception("Disk full"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, QCoreApplication::applicationName());
  EXPECT_EQ(boxes.Boxes()[0].text, "Disk full.");
}

// Damaged settings files once the window exists: one warning box names each file, its
// line and where the user's was kept; the window goes on with its built-in language.
TEST_F(WirepostTest, DamagedSettingsAreToldInTheApplicationsBox) {
  const std::string user = registry::HiveFile(registry::Hive::CurrentUser);
  const std::string machine = registry::HiveFile(registry::Hive::LocalMachine);
  // The machine-wide settings file may exist already; its content is saved so it can be put back
  // after the damaged copy has been used.
  const bool hadMachine = std::filesystem::exists(machine);
  const std::string saved = hadMachine ? testenv::ReadFile(machine) : "";
  testenv::WriteFile(user, "");
  testenv::WriteFile(machine, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"a\"=\"\xe2\x82\"\n");
  MakeForm();
  {
    ModalBoxCatcher boxes;
    ShowDamagedSettings(form_.get());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, QCoreApplication::applicationName());
    std::string text = boxes.Boxes()[0].text.toStdString();
    // A zero-width space takes three bytes in UTF-8, hence erase(p, 3); while they remain, the
    // long paths in the box do not match the plain strings.
    for (size_t p; (p = text.find("\u200B")) != std::string::npos;) text.erase(p, 3);  // break chances
    EXPECT_NE(text.find("The settings file " + user + " is damaged at line 1: the file is empty."), std::string::npos)
        << text;
    EXPECT_NE(text.find("kept beside it as HKEY_CURRENT_USER.reg.damaged-"), std::string::npos) << text;
    EXPECT_NE(text.find(machine + " is damaged at line 4: the file holds bytes that are not text."), std::string::npos)
        << text;
    // The damaged user file is gone from its own name; it survives only as the kept copy named in
    // the box.
    EXPECT_FALSE(std::filesystem::exists(user));
  }
  // With the machine file restored and no user file, a second report finds nothing to show.
  if (hadMachine) testenv::WriteFile(machine, saved);
  else std::filesystem::remove(machine);
  {
    ModalBoxCatcher boxes;
    ShowDamagedSettings(form_.get());
    QApplication::processEvents();
    EXPECT_TRUE(boxes.Boxes().empty()) << "sound settings: nothing is shown";
  }
}

TEST_F(WirepostTest, ClickingTheRecipientPlaceholderEmptiesItOnlyWhenItIsExact) {
  struct Case {
    const char* text;
    bool clears;
  } cases[] = {{"User Name", true}, {"user name", false}, {"User Name ", false}, {"Jane", false}};
  MakeForm();
  // The log is emptied each round, so LogLines holds only what this click wrote; the match is
  // exact and case-sensitive, so a trailing blank or lower case keeps the text.
  for (const Case& c : cases) {
    form_->Memo2->clear();
    form_->Edit2->setText(c.text);
    QTest::mouseClick(form_->Edit2, Qt::LeftButton);
    if (c.clears) {
      EXPECT_EQ(form_->Edit2->text(), "") << c.text;
      EXPECT_EQ(LogLines(), QStringList{"Cleared user name..."}) << c.text;
    } else {
      EXPECT_EQ(form_->Edit2->text(), c.text);
      EXPECT_TRUE(LogLines().isEmpty()) << c.text;
    }
  }
}

TEST_F(WirepostTest, ClickingTheMessageClearsItWhenThePlaceholderIsAnywhereInIt) {
  struct Case {
    const char* text;
    bool clears;
  } cases[] = {
      {"Put your message here", true},
      {"Hello Put your message here", true},
      {"first line\r\nPut your message here, please", true},
      {"put your message here", false},
      {"Put your message", false},
  };
  MakeForm();
  // Here the placeholder only has to occur somewhere in the message, even after a line break or
  // with text following it, but the case must match and the whole phrase must be present.
  for (const Case& c : cases) {
    form_->Memo2->clear();
    form_->Memo1->SetText(c.text);
    QTest::mouseClick(form_->Memo1->viewport(), Qt::LeftButton);
    if (c.clears) {
      EXPECT_EQ(form_->Memo1->Text(), "") << c.text;
      EXPECT_EQ(LogLines(), QStringList{"Cleared message text..."}) << c.text;
    } else {
      EXPECT_EQ(form_->Memo1->Text(), c.text);
      EXPECT_TRUE(LogLines().isEmpty()) << c.text;
    }
  }
}

TEST_F(WirepostTest, ClearLogLeavesOneLineAndClearAllKeepsTheLog) {
  MakeForm();
  form_->Memo2->AddLine("one");
  form_->Memo2->AddLine("two");
  // Clear log empties the log and then writes one line of its own, so the two earlier lines are
  // replaced by exactly that one.
  QTest::mouseClick(form_->Button3, Qt::LeftButton);
  EXPECT_EQ(LogLines(), QStringList{"Clearing, clearing... may be cleared!"});

  form_->Edit2->setText("Jane");
  form_->Memo1->SetText("Hello\r\nthere");
  // Clear all empties the recipient and the message and appends its own line to the log instead of
  // clearing it.
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  EXPECT_EQ(form_->Edit2->text(), "");
  EXPECT_EQ(form_->Memo1->Text(), "");
  EXPECT_EQ(LogLines(),
            (QStringList{"Clearing, clearing... may be cleared!", "Clearing, clearing... cleared!"}));
}

TEST_F(WirepostTest, EnterSendsFromTheRecipientFieldOnceAndNeverFromTheMessage) {
  ConnectionCounter peer;  // ends each session at once: a network error
  // The messenger client is pointed at the counting peer before the window is built, and the
  // recipient localhost makes each send reach that peer.
  SetMessengerPort(peer.Port());
  MakeForm();
  form_->Edit2->setText("localhost");

  form_->Memo1->SetText("abc");
  form_->Memo1->setFocus();
  form_->Memo1->moveCursor(QTextCursor::End);
  // In the message memo Enter only inserts a line break, which Text reports as CR LF; nothing is
  // sent and nothing is logged.
  QTest::keyClick(form_->Memo1, Qt::Key_Return);
  EXPECT_EQ(form_->Memo1->Text(), "abc\r\n");
  EXPECT_TRUE(LogLines().isEmpty());
  EXPECT_EQ(peer.Count(), 0);

  form_->Edit2->setFocus();
  QTest::keyClick(form_->Edit2, Qt::Key_Return);
  EXPECT_EQ(peer.Count(), 1);  // the window does not send a second time
  EXPECT_EQ(form_->Edit2->text(), "localhost");
  QStringList lines = LogLines();
  // One send attempt writes five log lines: the third names the recipient and the fifth reports
  // the error caused by the peer closing the connection.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[2], "Message to user/computer: localhost");
  EXPECT_EQ(lines[4], "ERROR: A general failure occurred in the network hardware.");

  // Other keys in the recipient field send nothing.
  QTest::keyClicks(form_->Edit2, "x");
  EXPECT_EQ(peer.Count(), 1);

  // Enter that reaches the window itself, no control having the focus, sends too.
  form_->Edit2->setText("localhost");
  // The focus is cleared so that the key event reaches the form itself rather than a control.
  if (QWidget* focus = form_->focusWidget()) focus->clearFocus();
  ASSERT_EQ(form_->focusWidget(), nullptr);
  QTest::keyClick(form_.get(), Qt::Key_Return);
  EXPECT_EQ(peer.Count(), 2);
}

TEST_F(WirepostTest, MessageFieldTakesAtMost300CharactersWithLineBreaksCountingTwo) {
  MakeForm();
  form_->Memo1->clear();
  form_->Memo1->setFocus();
  // After 299 characters there is room for one more, but a line break counts two, which would make
  // 301, so the Return is refused; of "yz", the y fills the field to 300 and the z is refused.
  QTest::keyClicks(form_->Memo1, QString(299, QLatin1Char('x')));
  QTest::keyClick(form_->Memo1, Qt::Key_Return);  // would need two
  EXPECT_EQ(form_->Memo1->TextLength(), 299);
  QTest::keyClicks(form_->Memo1, "yz");
  EXPECT_EQ(form_->Memo1->Text(), std::string(299, 'x') + "y");
}

TEST_F(WirepostTest, InputMethodCommitsKeepTheMessageTo300Characters) {
  MakeForm();
  form_->Memo1->clear();
  form_->Memo1->setFocus();
  auto commit = [&](const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(form_->Memo1, &event);
  };
  // A whole sentence composed at once, longer than the field takes.
  commit(QString(400, QChar(0x4E2D)));
  // The 400-character commit is cut to the 300 characters that fit, and a commit into a full field
  // adds nothing.
  EXPECT_EQ(form_->Memo1->TextLength(), 300);
  commit(QStringLiteral("more"));
  EXPECT_EQ(form_->Memo1->TextLength(), 300);
  // Below the limit a commit goes in whole; a line break in it counts two.
  form_->Memo1->clear();
  commit(QString(290, QLatin1Char('x')));
  // Traced through: 290 plus "ab" makes 292, the line break counts two for 294, and "cdefgh"
  // brings the total to 300, so "ij" is dropped; the stored break reads back as CR LF.
  commit(QStringLiteral("ab\ncdefghij"));
  EXPECT_EQ(form_->Memo1->Text(), std::string(290, 'x') + "ab\r\ncdefgh");
  EXPECT_EQ(form_->Memo1->TextLength(), 300);
}

TEST_F(WirepostTest, LogPaneCutsOffWhatGoesBeyond300Characters) {
  MakeForm();
  const std::string line(40, 'a');  // 42 with its line break
  // Seven lines of 42 make 294, the eighth line keeps only 6 of its characters and the ninth keeps
  // none.
  for (int i = 0; i < 9; ++i) form_->Memo2->AddLine(line);
  EXPECT_EQ(form_->Memo2->TextLength(), 300);
  QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[6].toStdString(), line);
  EXPECT_EQ(lines[7].toStdString(), std::string(6, 'a'));  // 7 * 42 + 6 = 300
  form_->Memo2->AddLine("more");
  EXPECT_EQ(LogLines(), lines);
}

TEST_F(WirepostTest, HelpOpensTheFileBesideTheProgramAndLogsWhetherAViewerTookIt) {
  for (const bool viewer : {false, true}) {
    SCOPED_TRACE(viewer);
    QString opened;
    // The opener set here records the path and returns the loop's viewer flag; it is reset to
    // nullptr right after the click so that it does not outlive this round.
    TLMDStarter::SetOpener([&opened, viewer](const QString& path) {
      opened = path;
      return viewer;
    });
    MakeForm();
    QTest::mouseClick(form_->Helpbtn, Qt::LeftButton);
    TLMDStarter::SetOpener(nullptr);
    EXPECT_EQ(opened, QCoreApplication::applicationDirPath() + "/helpprg.chm");
    EXPECT_EQ(LogLines(), QStringList{viewer ? "Loading help file... loaded!"
                                             : "Loading help file... no help viewer opens it (install xchm or kchmviewer)."});
  }
}

TEST_F(WirepostTest, ButtonHintsShowAsBalloonsWithTheInfoHeaderInTheLanguageInForce) {
  struct Case {
    const char* lang;
    const char* header;
    const char* hint;
  } cases[] = {
      {"en_US.UTF-8", "Info:", "Send message with this text to this user on this computer"},
      {"de_DE.UTF-8", "Hinweis:", "Nachricht mit diesem Text an diesen Benutzer auf diesem Computer senden"},
      {"ru_RU.UTF-8", "Подсказка:", "Отправить сообщение с этим текстом этому пользователю на этом компьютере"},
      {"en_GB.UTF-8", "Info:", "Send message with this text to this user on this computer"},  // and back
  };
  // Each language gets its own window; en_GB comes last to show that a window built after the
  // Russian one returns to the built-in English.
  for (const Case& c : cases) {
    SetLocale(c.lang);
    MakeForm();
    // A tool-tip help event on Button1 is what brings up the balloon, because the hint component
    // has taken over the application's hints.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form_->Button1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form_->Button1, &help);
    QWidget* balloon = form_->JvBalloonHint1->Balloon();
    ASSERT_NE(balloon, nullptr) << c.lang;
    auto* header = balloon->findChild<QLabel*>("BalloonHeader");
    auto* text = balloon->findChild<QLabel*>("BalloonText");
    ASSERT_TRUE(header && text);
    EXPECT_EQ(header->text(), c.header) << c.lang;
    EXPECT_EQ(text->text(), c.hint) << c.lang;
    EXPECT_NE(balloon->findChild<QWidget*>("BalloonClose"), nullptr);
    form_->JvBalloonHint1->CancelHint();
    EXPECT_EQ(form_->JvBalloonHint1->Balloon(), nullptr);
    form_.reset();
  }
}

TEST_F(WirepostTest, TopLabelsAreBoldFixedPitchWithEveryLetterOfEachLanguage) {
  for (const char* lang : {"en_US.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    SetLocale(lang);
    MakeForm();
    for (QLabel* label : {form_->Label2, form_->Label4, form_->Label5}) {
      // QFontInfo reports the font that was actually matched, so bold, fixed pitch and 8 pixels
      // are checked on what is drawn, not on what was requested.
      const QFontInfo info(label->font());
      EXPECT_TRUE(info.bold()) << lang;
      EXPECT_TRUE(info.fixedPitch()) << lang << " " << info.family().toStdString();
      EXPECT_EQ(info.pixelSize(), 8) << lang;
      // Every letter from the face itself, none from a fallback of other widths.
      const QFontMetrics metrics(label->font());
      // A character missing from the face would be drawn from a fallback font with other widths,
      // which would break the fixed pitch.
      for (QChar ch : label->text()) EXPECT_TRUE(metrics.inFont(ch)) << lang << " lacks " << QString(ch).toStdString();
      // The caption fits its label and the label keeps clear of the other controls.
      EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << lang;
      for (QWidget* other : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == label || !other->isVisible()) continue;
        EXPECT_FALSE(label->geometry().intersects(other->geometry()))
            << lang << ": " << label->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
      }
    }
    form_.reset();
  }
}

// Screenshots for a look by eye, in the built-in language, German and Russian, each after
// the placeholders were clicked away.
TEST_F(WirepostTest, ScreenshotsInTheBuiltInLanguageAndInGerman) {
  struct Shot {
    const char* lang;
    const char* file;
  } shots[] = {{"en_US.UTF-8", "wirepost-builtin.png"},
               {"de_DE.UTF-8", "wirepost-german.png"},
               {"ru_RU.UTF-8", "wirepost-russian.png"}};
  for (const Shot& s : shots) {
    SetLocale(s.lang);
    MakeForm();
    // Clicking first empties each placeholder, so the screenshot shows only the typed texts.
    QTest::mouseClick(form_->Edit2, Qt::LeftButton);
    QTest::keyClicks(form_->Edit2, "WORKPC");
    QTest::mouseClick(form_->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(form_->Memo1, "Lunch at noon?");
    const std::string path = testenv::ScreenshotDir() + "/" + s.file;
    ASSERT_TRUE(form_->grab().save(QString::fromStdString(path)));
    EXPECT_TRUE(std::filesystem::file_size(path) > 0);
    form_.reset();
  }
}

}  // namespace

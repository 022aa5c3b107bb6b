// The localizer against real language files and a real form: the language list,
// switching by locale, by file and back to the built-in texts, resource strings, and
// the "Localizer Error" box for everything it cannot do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "ModalBoxCatcher.h"
#include "ResourceString.h"
#include "TKLocalizerOnFly.h"
#include "TestEnv.h"

namespace {

// A form as the localizer sees it: a top-level widget whose class name ("QWidget")
// names its section, with components found by object name.
struct Form {
  // The children are given the widget as Qt parent, which deletes them, so the raw pointers stay
  // valid as long as widget.
  Form() : widget(std::make_unique<QWidget>()) {
    widget->setObjectName("fTest");
    widget->setWindowTitle("Test form");
    label = new QLabel("To:", widget.get());
    label->setObjectName("Label1");
    button = new QToolButton(widget.get());
    button->setObjectName("Button1");
    button->setText("Send");
    button->setToolTip("Sends it");
    edit = new QLineEdit("User Name", widget.get());
    edit->setObjectName("Edit1");
    memo = new QPlainTextEdit("Put your message here", widget.get());
    memo->setObjectName("Memo1");
  }
  std::unique_ptr<QWidget> widget;
  QLabel* label;
  QToolButton* button;
  QLineEdit* edit;
  QPlainTextEdit* memo;
};

// Holds a resource string, each translated property of the four components and the form caption,
// plus one entry for a component the form lacks and one for a property not handled.
const char kGerman[] =
    "[Language]\nEnglishName=German\nNativeName=Deutsch\nLCID=0x0407\n"
    "[Strings]\n65531=Nachricht erfolgreich gesendet!\n"
    "[QWidget]\nLabel1.Caption=An:\nButton1.Caption=Senden\nButton1.Hint=Sendet es\n"
    "Edit1.Text=Benutzername\nMemo1.Lines=Ihre Nachricht\\nhier\nfTest.Caption=Testformular\n"
    "Nobody.Caption=ignored\nLabel1.Colour=ignored\n";
// The same primary language as German under another locale, translating only Button1's caption.
const char kSwissGerman[] =
    "[Language]\nEnglishName=German\nLCID=0x0807\n[QWidget]\nButton1.Caption=Sänden\n";
// A file with nothing but an LCID, listed with empty names.
const char kNoName[] = "[Language]\nLCID=0x0416\n";

class LocalizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeDir("lng");
    testenv::WriteFile(dir_ + "/German.lng", kGerman);
    testenv::WriteFile(dir_ + "/GermanSwiss.lng", kSwissGerman);
    testenv::WriteFile(dir_ + "/NoName.lng", kNoName);
  }
  std::string dir_;
};

TEST_F(LocalizerTest, InitListsTheUsableFilesAndReportsTheOthersInOneBox) {
  testenv::WriteFile(dir_ + "/Broken.lng", "[Strings]\n1=a\n");
  testenv::WriteFile(dir_ + "/readme.txt", "[Language]\nLCID=7\n");
  TKLocalizerOnFly localizer;
  ModalBoxCatcher boxes;
  localizer.Init(dir_);
  // Broken.lng, which lacks [Language], is refused and readme.txt is skipped without a box, which
  // leaves three languages: German, GermanSwiss, NoName.
  ASSERT_EQ(localizer.Languages().Count(), 3);
  EXPECT_EQ(localizer.Languages()[0].EnglishName, "German");
  EXPECT_EQ(localizer.Languages()[0].LCID, 0x0407u);
  EXPECT_EQ(localizer.Languages()[0].NativeName, "Deutsch");
  EXPECT_EQ(localizer.Languages()[1].LCID, 0x0807u);
  EXPECT_EQ(localizer.Languages()[2].EnglishName, "");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Localizer Error");
  EXPECT_TRUE(boxes.Boxes()[0].text.contains("Broken.lng"));
  // "NTV" is what CurrentLanguage reports before any switch, and what SwitchToExt takes to return
  // to the built-in texts.
  EXPECT_EQ(localizer.CurrentLanguage(), "NTV");
}

TEST_F(LocalizerTest, UnreadableFileIsReportedAndLeftOut) {
  // Root reads the file despite the mode 0 set below, so the test could not fail the open.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string locked = dir_ + "/Locked.lng";
  testenv::WriteFile(locked, kGerman);
  chmod(locked.c_str(), 0);
  TKLocalizerOnFly localizer;
  ModalBoxCatcher boxes;
  localizer.Init(dir_);
  // Gives the owner read and write back, so the file can be handled again after the test.
  chmod(locked.c_str(), 0600);
  EXPECT_EQ(localizer.Languages().Count(), 3);
  EXPECT_TRUE(boxes.TextsTitled("Localizer Error").contains("Locked.lng"));
}

TEST_F(LocalizerTest, MissingFolderIsReportedAndLeavesAnEmptyList) {
  TKLocalizerOnFly localizer;
  ModalBoxCatcher boxes;
  localizer.Init(dir_ + "/absent");
  EXPECT_EQ(localizer.Languages().Count(), 0);
  EXPECT_TRUE(boxes.TextsTitled("Localizer Error").contains("absent"));
}

TEST_F(LocalizerTest, SwitchingChangesEveryTextAndNativePutsThemBack) {
  Form form;
  TKLocalizerOnFly localizer;
  localizer.Init(dir_);
  localizer.SwitchTo(0x0407);
  EXPECT_EQ(localizer.CurrentLCID(), 0x0407u);
  EXPECT_EQ(form.label->text(), "An:");
  EXPECT_EQ(form.button->text(), "Senden");
  EXPECT_EQ(form.button->toolTip(), "Sendet es");
  EXPECT_EQ(form.edit->text(), "Benutzername");
  EXPECT_EQ(form.memo->toPlainText(), "Ihre Nachricht\nhier");
  EXPECT_EQ(form.widget->windowTitle(), "Testformular");

  // A language that names only the caption: the other texts return to the built-in ones.
  localizer.SwitchTo(0x0807);
  EXPECT_EQ(form.button->text(), "Sänden");
  EXPECT_EQ(form.button->toolTip(), "Sends it");
  EXPECT_EQ(form.label->text(), "To:");
  EXPECT_EQ(form.memo->toPlainText(), "Put your message here");

  localizer.SwitchTo(0x0407);
  // Switching to German first means "NTV" must actually undo translations.
  localizer.SwitchToExt("NTV");
  EXPECT_EQ(localizer.CurrentLanguage(), "NTV");
  EXPECT_EQ(form.label->text(), "To:");
  EXPECT_EQ(form.button->text(), "Send");
  EXPECT_EQ(form.button->toolTip(), "Sends it");
  EXPECT_EQ(form.edit->text(), "User Name");
  EXPECT_EQ(form.memo->toPlainText(), "Put your message here");
  EXPECT_EQ(form.widget->windowTitle(), "Test form");
}

TEST_F(LocalizerTest, SwitchToTakesTheExactLocaleFirstThenTheSamePrimaryLanguage) {
  TKLocalizerOnFly localizer;
  localizer.Init(dir_);
  struct Case {
    uint32_t lcid;
    const char* file;
  } cases[] = {{0x0807, "GermanSwiss.lng"}, {0x0407, "German.lng"}, {0x0C07, "German.lng"}, {0x0416, "NoName.lng"}};
  for (const Case& c : cases) {
    localizer.SwitchTo(c.lcid);
    EXPECT_EQ(localizer.CurrentLanguage(), dir_ + "/" + c.file) << std::hex << c.lcid;
  }
}

TEST_F(LocalizerTest, FailuresShowTheBoxAndKeepTheLanguageInForce) {
  // Written one folder up, so Init neither lists nor reports it; only SwitchToFile reaches it.
  testenv::WriteFile(dir_ + "/../Broken.lng", "[Language]\nLCID=zero\n");
  Form form;
  TKLocalizerOnFly localizer;
  ModalBoxCatcher boxes;
  // Before Init a switch gives the first box.
  localizer.SwitchTo(0x0407);  // before Init
  EXPECT_TRUE(boxes.TextsTitled("Localizer Error").contains("not initialised"));
  localizer.Init(dir_);
  localizer.SwitchTo(0x0407);
  const std::string german = localizer.CurrentLanguage();

  localizer.SwitchTo(0x0419);
  localizer.SwitchToFile(dir_ + "/../Broken.lng");
  localizer.SwitchToFile(dir_ + "/absent.lng");
  localizer.SwitchToExt("Klingon");
  EXPECT_EQ(localizer.CurrentLanguage(), german);
  EXPECT_EQ(form.button->text(), "Senden");
  // The five boxes come in call order: not initialised, 0x0419 without a file, the broken file,
  // the absent file and "Klingon". None of them changes the language in force or the form's texts.
  ASSERT_EQ(boxes.Boxes().size(), 5u);
  for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.title, "Localizer Error");
  EXPECT_TRUE(boxes.Boxes()[1].text.contains("0x0419"));
  EXPECT_TRUE(boxes.Boxes()[2].text.contains("Broken.lng"));
  EXPECT_TRUE(boxes.Boxes()[3].text.contains("absent.lng"));
}

TEST_F(LocalizerTest, ResourceStringsFollowTheLanguageAtEveryLoad) {
  const ResourceString success = {65531, "Message successfully sent!"};
  const ResourceString other = {65532, "ERROR "};
  // LoadResString goes through the global LocalizerOnFly and looks the text up at each call, so a
  // switch shows at the next load.
  LocalizerOnFly.Init(dir_);
  EXPECT_EQ(LoadResString(success), "Message successfully sent!");
  LocalizerOnFly.SwitchToFile(dir_ + "/German.lng");
  EXPECT_EQ(LoadResString(success), "Nachricht erfolgreich gesendet!");
  EXPECT_EQ(LoadResString(other), "ERROR ");  // not translated: the built-in text
  LocalizerOnFly.SwitchToExt("NTV");
  EXPECT_EQ(LoadResString(success), "Message successfully sent!");
}

TEST_F(LocalizerTest, FormCreatedAfterASwitchIsTranslatedOnRequest) {
  TKLocalizerOnFly localizer;
  localizer.Init(dir_);
  localizer.SwitchTo(0x0407);
  Form form;
  // A form built after the switch keeps its built-in texts until TranslateForm is called.
  EXPECT_EQ(form.button->text(), "Send");
  localizer.TranslateForm(form.widget.get());
  EXPECT_EQ(form.button->text(), "Senden");
}

}  // namespace

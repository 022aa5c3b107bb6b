// Qt's own texts in a language: the text fields' context menus as the user sees them,
// by locale name, by locale identifier and following the localizer's switches.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "ContextMenuTexts.h"
#include "QtTranslation.h"
#include "TKLocalizerOnFly.h"
#include "TestEnv.h"

namespace {

class QtTranslationTest : public ::testing::Test {
 protected:
  // Installing "" loads nothing, so no Qt translation carries over into the next test.
  void TearDown() override { QtTranslation::Install(""); }
  // The fields live for the whole test; each ContextMenuTexts call builds a new menu, which reads
  // in whatever translation is installed at that moment.
  QLineEdit line_;
  QPlainTextEdit plain_;
};

TEST_F(QtTranslationTest, MenusOfTheTextFieldsReadInTheLocalesLanguage) {
  // Case: a locale, whether Install reports a catalogue loaded, the language it then records, and
  // two menu texts expected. "de_AT@euro" reaches the German catalogue through its language part.
  // English, "C" and "" install nothing and keep Qt's built-in texts.
  struct Case {
    const char* locale;
    bool installed;
    const char* language;
    const char* copy;
    const char* selectAll;
  } cases[] = {
      {"de_DE.UTF-8", true, "de", "Kopieren", "Alles auswählen"},
      {"ru_RU.UTF-8", true, "ru", "Копировать", "Выделить всё"},
      {"de_AT@euro", true, "de", "Kopieren", "Alles auswählen"},
      {"en_GB.UTF-8", false, "", "Copy", "Select All"},
      {"el_GR.UTF-8", false, "", "Copy", "Select All"},  // no catalogue for Greek here
      {"C", false, "", "Copy", "Select All"},
      {"", false, "", "Copy", "Select All"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtTranslation::Install(c.locale), c.installed) << c.locale;
    EXPECT_EQ(QtTranslation::InstalledLanguage(), c.language) << c.locale;
    for (QWidget* field : {static_cast<QWidget*>(&line_), static_cast<QWidget*>(&plain_)}) {
      const QString texts = ContextMenuTexts(field);
      EXPECT_TRUE(texts.contains(QString::fromUtf8(c.copy))) << c.locale << ": " << texts.toStdString();
      EXPECT_TRUE(texts.contains(QString::fromUtf8(c.selectAll))) << c.locale << ": " << texts.toStdString();
    }
  }
}

TEST_F(QtTranslationTest, LocalizerSwitchesCarryQtsTextsAlong) {
  const std::string dir = testenv::MakeDir("lng");
  testenv::WriteFile(dir + "/German.lng", "[Language]\nEnglishName=German\nLCID=0x0407\n");
  testenv::WriteFile(dir + "/Russian.lng", "[Language]\nEnglishName=Russian\nLCID=0x0419\n");
  TKLocalizerOnFly localizer;
  localizer.Init(dir);
  EXPECT_TRUE(ContextMenuTexts(&line_).contains("Copy"));
  localizer.SwitchTo(0x0407);
  EXPECT_TRUE(ContextMenuTexts(&line_).contains("Kopieren"));
  localizer.SwitchToFile(dir + "/Russian.lng");
  EXPECT_TRUE(ContextMenuTexts(&line_).contains(QString::fromUtf8("Копировать")));
  localizer.SwitchToExt("NTV");
  EXPECT_TRUE(ContextMenuTexts(&line_).contains("Copy"));
  // Returning to the built-in texts also removes the Qt translation.
  EXPECT_EQ(QtTranslation::InstalledLanguage(), "");
}

}  // namespace

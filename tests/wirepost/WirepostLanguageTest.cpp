// The language chosen when the window is built: by the user's locale, over a stored
// choice, with the localizer folder cleared first and the localizer's errors shown
// without stopping the start.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "CEnv.h"
#include "ContextMenuTexts.h"
#include "LanguageSelection.h"
#include "ModalBoxCatcher.h"
#include "Prjconst.h"
#include "RegistryStore.h"
#include "TJvgExtSpeedButton.h"
#include "TKLocalizerOnFly.h"
#include "TMemo.h"
#include "TestEnv.h"
#include "WirepostFixture.h"
#include "WirepostGlobals.h"

namespace fs = std::filesystem;

namespace {

// The same settings key that the fixture clears before each test; it holds the stored language
// file and its display name.
const char kAppKey[] = "Software\\Movrani\\Movra Wirepost (Tallivex Edition)";

// The language files shipped with the program are in the lng folder beside the binaries.
std::string ShippedLanguage(const char* name) { return testenv::BinDir() + "/lng/" + name; }

TEST_F(WirepostTest, WindowStartsInTheLanguageOfTheUsersLocale) {
  struct Case {
    const char* lang;
    const char* send;
    const char* recipient;
    const char* message;
    const char* label;
  } cases[] = {
      {"de_DE.UTF-8", "Senden", "Benutzername", "Geben Sie hier Ihre Nachricht ein", "An: Benutzer/Computer"},
      {"de_AT.UTF-8", "Senden", "Benutzername", "Geben Sie hier Ihre Nachricht ein", "An: Benutzer/Computer"},
      {"ru_RU.UTF-8", "Отправить", "Имя пользователя", "Введите здесь ваше сообщение",
       "Кому: пользователь/компьютер"},
      {"en_US.UTF-8", "Send", "User Name", "Put your message here", "To: User/Computer"},
      {"xx_YY.UTF-8", "Send", "User Name", "Put your message here", "To: User/Computer"},
      {"C", "Send", "User Name", "Put your message here", "To: User/Computer"},
  };
  // Each locale gets a fresh window: de_AT shares German with de_DE, while an unknown locale and C
  // fall back to the built-in English, and no box appears in any case.
  for (const Case& c : cases) {
    SetLocale(c.lang);
    ModalBoxCatcher boxes;
    MakeForm();
    EXPECT_TRUE(boxes.Boxes().empty()) << c.lang << ": " << boxes.TextsTitled("Localizer Error").toStdString();
    EXPECT_EQ(form_->Button1->text(), c.send) << c.lang;
    EXPECT_EQ(form_->Edit2->text(), c.recipient) << c.lang;
    EXPECT_EQ(form_->Memo1->Text(), c.message) << c.lang;
    EXPECT_EQ(form_->Label2->text(), c.label) << c.lang;
    // The resource string follows the language too, so the placeholder the field shows is the same
    // text the click compares against.
    EXPECT_EQ(LoadResString(SUserName), c.recipient) << c.lang;
    // The placeholders of the language in force are the ones the clicks look for.
    QTest::mouseClick(form_->Edit2, Qt::LeftButton);
    QTest::mouseClick(form_->Memo1->viewport(), Qt::LeftButton);
    EXPECT_EQ(form_->Edit2->text(), "") << c.lang;
    EXPECT_EQ(form_->Memo1->Text(), "") << c.lang;
    // One log line for each emptied field: two in every language.
    EXPECT_EQ(LogLines().size(), 2) << c.lang;
    form_.reset();
  }
}

TEST_F(WirepostTest, ShippedLanguagesTranslateEveryTextAndResourceString) {
  struct Shipped {
    const char* file;
    const char* log;    // the one word for the log
    const char* other;  // a second word for it that must not appear
  } shipped[] = {{"German.lng", "Log", "Protokoll"}, {"Russian.lng", "лог", "журнал"}};
  // For each shipped file, every listed resource string must exist and differ from its built-in
  // English text, so that none is left untranslated.
  for (const auto& [file, log, other] : shipped) {
    LanguageFile language = LanguageFile::Load(ShippedLanguage(file));
    for (const ResourceString* rs :
         {&SMessageFromCompute, &SERRORYouDoNotHa, &SMessageFromUser, &SMessageToUserComp, &SPreparingToSendMe,
          &SErrorSendingMessag, &SERROROneOfThePa, &SERRORThisNetwork, &SERRORTheUserName, &SERRORAGeneralFai,
          &SMessageSuccessfully, &SERROR, &SUnknownError, &SUserName, &SClearedUserName, &SClearingClearing,
          &SClearingClearing1, &SPutYourMessageHer, &SClearedMessageText, &SLoadingHelpFile,
          &SWARNINGLettersThe, &SLoadingHelpFileNoViewer}) {
      auto it = language.Strings().find(rs->Id);
      ASSERT_NE(it, language.Strings().end()) << file << " lacks " << rs->Id;
      EXPECT_NE(it->second, rs->Text) << file << " " << rs->Id;
    }
    // The identity labels keep their 26 characters so that the values line up.
    for (int id : {65520, 65523, 65524})
      EXPECT_EQ(QString::fromStdString(language.Strings().at(id)).size(), 26) << file << " " << id;
    // The form section must carry each caption, hint and placeholder of the window, and the
    // balloon header.
    const auto& form = language.FormSection("TfWirepost");
    for (const char* key : {"Label2.Caption", "Label4.Caption", "Label5.Caption", "Edit2.Text", "Memo1.Lines",
                            "Button1.Caption", "Button1.Hint", "Button2.Caption", "Button2.Hint",
                            "Button3.Caption", "Button3.Hint", "Helpbtn.Caption", "Helpbtn.Hint",
                            "JvBalloonHint1.Header"})
      EXPECT_TRUE(form.count(key)) << file << " lacks " << key;
    // Every text about the log names it the same way.
    for (const std::string& text : {form.at("Label5.Caption"), form.at("Button3.Caption"), form.at("Button3.Hint"),
                                    language.Strings().at(SClearingClearing1.Id)}) {
      // Every text about the log must contain the chosen word, ignoring case, and no form text or
      // resource string may contain the other word, so the log is called by one name throughout.
      EXPECT_TRUE(QString::fromStdString(text).contains(QString::fromUtf8(log), Qt::CaseInsensitive))
          << file << ": " << text;
    }
    for (const auto& [key, text] : form)
      EXPECT_FALSE(QString::fromStdString(text).contains(QString::fromUtf8(other), Qt::CaseInsensitive)) << file << ": " << key;
    for (const auto& [id, text] : language.Strings())
      EXPECT_FALSE(QString::fromStdString(text).contains(QString::fromUtf8(other), Qt::CaseInsensitive)) << file << ": " << id;
    // The placeholders in the form and in the resource strings must be identical, because a click
    // empties a field only when its text matches the resource string.
    EXPECT_EQ(form.at("Edit2.Text"), language.Strings().at(SUserName.Id)) << file;
    EXPECT_EQ(form.at("Memo1.Lines"), language.Strings().at(SPutYourMessageHer.Id)) << file;
  }
}

TEST_F(WirepostTest, TextMenusReadInTheLanguageOfTheWindow) {
  struct Case {
    const char* lang;
    const char* messages;
    const char* copy;
  } cases[] = {
      {"de_DE.UTF-8", nullptr, "Kopieren"},
      {"ru_RU.UTF-8", nullptr, "Копировать"},
      {"ru_RU.UTF-8", "en_US.UTF-8", "Copy"},  // English texts chosen: English menus
      {"en_US.UTF-8", nullptr, "Copy"},
  };
  // LC_MESSAGES set over LANG decides the menu language: a Russian LANG with English messages
  // gives English menus.
  for (const Case& c : cases) {
    SetLocales(c.lang, nullptr, c.messages);
    MakeForm();
    for (QWidget* field : {static_cast<QWidget*>(form_->Memo1), static_cast<QWidget*>(form_->Memo2),
                           static_cast<QWidget*>(form_->Edit2)}) {
      // ContextMenuTexts gathers the texts of the field's context menu; each of the three fields
      // must offer Copy in the expected language.
      const QString texts = ContextMenuTexts(field);
      EXPECT_TRUE(texts.contains(QString::fromUtf8(c.copy))) << c.lang << " " << field->objectName().toStdString()
                                                              << ": " << texts.toStdString();
    }
    form_.reset();
  }
}

TEST_F(WirepostTest, StoredLanguageIsAppliedThenTheLocaleDecides) {
  // A stored German choice with its display name, under the English locale set by SetUp.
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile", ShippedLanguage("German.lng"));
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "LocalizedName", "Deutsch");
  MakeForm();
  // The constructor's second step follows the English locale.
  EXPECT_EQ(form_->Button1->text(), "Send");
  EXPECT_EQ(LocalizerOnFly.CurrentLanguage(), "NTV");
  // On its own, the stored step switches to the file and gives its name.
  EXPECT_EQ(LoadStoredLanguage(), "Deutsch");
  EXPECT_EQ(LocalizerOnFly.CurrentLanguage(), ShippedLanguage("German.lng"));
  EXPECT_EQ(form_->Button1->text(), "Senden");
  // Nothing is written back.
  EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile"), ShippedLanguage("German.lng"));
}

TEST_F(WirepostTest, StoredValueWithoutLngIsDeletedAndTheLocaleDecides) {
  SetLocale("de_DE.UTF-8");
  // A stored path without ".lng" is deleted from the settings while the window is built, and the
  // German locale then selects German.
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile", "/somewhere/German.txt");
  MakeForm();
  EXPECT_FALSE(registry::GetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile"));
  EXPECT_EQ(form_->Button1->text(), "Senden");

  // ".lng" only in a folder's name still counts as a language file: handed over, kept.
  const std::string inFolder = testenv::MakeDir("my.lng.d") + "/German.txt";
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile", inFolder);
  ModalBoxCatcher boxes;
  // This path passes the check and goes to the localizer, which cannot load it: a Localizer Error
  // box names the file, the call returns an empty name and the stored value stays.
  EXPECT_EQ(LoadStoredLanguage(), "");
  EXPECT_TRUE(boxes.TextsTitled("Localizer Error").contains("German.txt"));
  EXPECT_TRUE(registry::GetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile"));
}

TEST_F(WirepostTest, BrokenLanguageFileShowsTheLocalizerErrorAndStartGoesOn) {
  const std::string broken = testenv::MakeDir("broken") + "/Broken.lng";
  // An LCID that is not a number makes the file unloadable for the localizer.
  testenv::WriteFile(broken, "[Language]\nEnglishName=German\nLCID=not a number\n");
  registry::SetString(registry::Hive::CurrentUser, kAppKey, "LanguageFile", broken);
  ModalBoxCatcher boxes;
  MakeForm();
  // Exactly one Localizer Error box names the file; the window is still built and shown, in the
  // built-in English.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Localizer Error");
  EXPECT_TRUE(boxes.Boxes()[0].text.contains("Broken.lng"));
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->Button1->text(), "Send");
}

TEST_F(WirepostTest, LanguageFilesInTheLocalizerFolderAreEmptiedAndDeletedAtStart) {
  const std::string temp = AppEnv->TempFolder;
  // The mask ignores case, so C.LNG is deleted too, while a text file and a folder named like a
  // language file must remain.
  for (const char* name : {"a.lng", "b.lng", "C.LNG"}) testenv::WriteFile(temp + "/" + name, "left over");
  testenv::WriteFile(temp + "/keep.txt", "not a language file");
  fs::create_directories(temp + "/folder.lng");
  MakeForm();
  for (const char* name : {"a.lng", "b.lng", "C.LNG"}) EXPECT_FALSE(fs::exists(temp + "/" + name)) << name;
  EXPECT_TRUE(fs::exists(temp + "/keep.txt"));
  EXPECT_TRUE(fs::is_directory(temp + "/folder.lng"));
  // The remaining entries are removed here so later tests start with an empty localizer folder.
  fs::remove(temp + "/keep.txt");
  fs::remove(temp + "/folder.lng");
}

TEST_F(WirepostTest, LocaleMatchesOnlyTheExactEnglishName) {
  struct Case {
    const char* englishName;
    bool matches;
  } cases[] = {{"German", true}, {"german", false}, {"German ", true /* trimmed by the file format */}, {"", false}};
  SetLocale("de_DE.UTF-8");
  for (const Case& c : cases) {
    const std::string dir = testenv::MakeDir("lng");
    testenv::WriteFile(dir + "/Test.lng", std::string("[Language]\nEnglishName=") + c.englishName +
                                              "\nLCID=0x0407\n[Strings]\n65534=Benutzer\n");
    ModalBoxCatcher boxes;
    // InitLocalizer points the localizer at the language folder and the temp folder; the locale
    // then decides between the test file and the built-in language, reported as NTV.
    InitLocalizer(dir, AppEnv->TempFolder);
    SelectLanguageByLocale();
    EXPECT_EQ(LocalizerOnFly.CurrentLanguage(), c.matches ? dir + "/Test.lng" : "NTV") << c.englishName;
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  // No language folder at all: the box, then the built-in language.
  ModalBoxCatcher boxes;
  // A missing language folder raises a Localizer Error box naming it, and the built-in language
  // stays in force.
  InitLocalizer(testenv::Root() + "/no-such-folder", AppEnv->TempFolder);
  SelectLanguageByLocale();
  EXPECT_EQ(LocalizerOnFly.CurrentLanguage(), "NTV");
  EXPECT_TRUE(boxes.TextsTitled("Localizer Error").contains("no-such-folder"));
}

TEST(DeleteFilesByMask, ReturnsWhetherAnythingMatchedAndTreatsATrailingSlashAlike) {
  const std::string dir = testenv::MakeDir("clear");
  // -1 means nothing matched: an empty folder, an absent folder, an empty path and a 300-character
  // path all give it; 0 follows the deletion of a match.
  EXPECT_EQ(DeleteFilesByMask(dir, "*.lng"), -1);
  EXPECT_EQ(DeleteFilesByMask(dir + "/absent", "*.lng"), -1);
  EXPECT_EQ(DeleteFilesByMask("", "*.lng"), -1);
  EXPECT_EQ(DeleteFilesByMask(std::string(300, 'a'), "*.lng"), -1);
  // A folder given with or without a trailing slash is handled the same way.
  for (const std::string& folder : {dir, dir + "/"}) {
    testenv::WriteFile(dir + "/x.lng", "x");
    EXPECT_EQ(DeleteFilesByMask(folder, "*.lng"), 0) << folder;
    EXPECT_FALSE(fs::exists(dir + "/x.lng")) << folder;
  }
}

TEST(DeleteFilesByMask, LinkIsRemovedWithoutEmptyingItsTarget) {
  const std::string dir = testenv::MakeDir("clear");
  const std::string target = testenv::MakeDir("elsewhere") + "/precious.txt";
  testenv::WriteFile(target, "keep me");
  // The link itself carries the .lng name; deleting it must not follow it to its target.
  fs::create_symlink(target, dir + "/link.lng");
  EXPECT_EQ(DeleteFilesByMask(dir, "*.lng"), 0);
  EXPECT_FALSE(fs::is_symlink(dir + "/link.lng"));
  EXPECT_EQ(testenv::ReadFile(target), "keep me");
}

// Runs DeleteFilesByMask on a folder whose entries cannot be deleted by the caller.
// As root (who may delete anywhere) the call runs in a child process under the
// unprivileged user "nobody", which owns the file but may not change the folder.
int DeleteInFolderWithoutWriteRight(const std::string& dir) {
  // Without root, removing the folder's write right is enough to make the deletion fail; the right
  // is restored before returning.
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);
    int result = DeleteFilesByMask(dir, "*.lng");
    chmod(dir.c_str(), 0700);
    return result;
  }
  const uid_t nobody = 65534;
  const std::string root = testenv::Root();
  // Each folder from the test root down to the target's parent gets execute-only rights for
  // others, so the child can reach the folder by path without listing anything.
  chmod(root.c_str(), 0711);  // let "nobody" pass through to the folder, not list it
  fs::path p(dir);
  for (fs::path up = p.parent_path(); up.string().size() > root.size(); up = up.parent_path())
    chmod(up.c_str(), 0711);
  // The file and the folder are both handed to nobody; -2 reports that ownership could not be
  // changed, which makes the test skip.
  if (chown((dir + "/stuck.lng").c_str(), nobody, nobody) != 0 || chown(dir.c_str(), nobody, nobody) != 0) return -2;
  chmod(dir.c_str(), 0500);
  pid_t child = fork();
  if (child == 0) {
    // The group is dropped first, because after setuid the process may no longer change it; exit
    // status 100 marks a failed drop.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
    // Adding 10 turns the results -1 and 0 into exit statuses 9 and 10, which the parent shifts
    // back.
    _exit(DeleteFilesByMask(dir, "*.lng") + 10);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(root.c_str(), 0700);
  chown(dir.c_str(), 0, 0);
  chmod(dir.c_str(), 0700);
  // A child that did not exit normally, or that could not drop its rights, counts as a setup
  // failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -2;
  return WEXITSTATUS(status) - 10;
}

TEST(DeleteFilesByMask, FileThatCannotBeDeletedIsLeftEmpty) {
  const std::string dir = testenv::MakeDir("clear");
  testenv::WriteFile(dir + "/stuck.lng", "left over");
  int result = DeleteInFolderWithoutWriteRight(dir);
  if (result == -2) GTEST_SKIP() << "cannot take away the right to delete here";
  // The deletion fails but the file still matched, so the result is 0, and the file's content has
  // been cut to 0 bytes.
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(fs::exists(dir + "/stuck.lng"));
  EXPECT_EQ(fs::file_size(dir + "/stuck.lng"), 0u);
}

}  // namespace

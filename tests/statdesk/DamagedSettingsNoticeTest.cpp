// The console's damaged-settings box: its whole text inside the fixed message box, the
// fault in plain words with its line, also for a settings folder deep in the file tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <string>
#include <vector>

#include "DamagedHiveNotice.h"
#include "DamagedSettingsNotice.h"
#include "RegistryStore.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

namespace {

struct ShownBox {
  std::string caption;
  std::string text;  // without the break chances
  bool fits = false;
};

// Shows the notice in a message box of the console's and answers each box, noting
// what it said and whether its text lay inside its message label; a picture of the
// first box goes to the screenshot folder under the name given.
std::vector<ShownBox> Show(const std::vector<std::string>& parts, const std::string& picture) {
  TfrmMsgBox box(nullptr);
  std::vector<ShownBox> seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!box.isVisible() || QApplication::activeModalWidget() != &box) return;
    const QLabel* label = box.lblMessage;
    const QString text = label->text();
    const QRect used =
        QFontMetrics(label->font()).boundingRect(QRect(0, 0, label->width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, text);
    std::string plain = text.toStdString();
    for (size_t p; (p = plain.find("\u200B")) != std::string::npos;) plain.erase(p, 3);
    seen.push_back({box.lblCaption->text().toStdString(), plain,
                    label->heightForWidth(label->width()) <= label->height() && used.width() <= label->width()});
    if (seen.size() == 1) box.grab().save(QString::fromStdString(testenv::ScreenshotDir() + "/" + picture));
    box.btnYesOK->click();
  });
  poll.start(10);
  ShowDamagedSettings(&box, parts);
  return seen;
}

class DamagedSettingsNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A settings folder deep in a user's tree, as a long home or configuration path gives.
    folder_ = testenv::MakeDir("users") + "/a-user-with-a-rather-long-account-name/configuration-of-this-desk/"
                                          "Movrani/registry";
    std::filesystem::create_directories(folder_);
    registryDir_ = std::make_unique<testenv::ScopedEnv>("MOVRANI_REGISTRY_DIR", folder_);
    hive_ = registry::HiveFile(registry::Hive::CurrentUser);
  }
  std::string folder_;
  std::unique_ptr<testenv::ScopedEnv> registryDir_;
  std::string hive_;
};

TEST_F(DamagedSettingsNoticeTest, TheWholeTextShowsInsideTheBoxWithTheFaultInPlainWords) {
  struct Case {
    const char* name;
    std::string text;
    std::string told;
  } cases[] = {
      {"bytes that are not text",
       "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"b" + std::string(1, '\0') + "c\"\n",
       "HKEY_CURRENT_USER.reg is damaged at line 4: the file holds bytes that are not text."},
      {"cut short", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"ServerToConnect\"=\"acc",
       "HKEY_CURRENT_USER.reg is damaged at line 4: the file is cut short."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WriteFile(hive_, c.text);
    const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
    ASSERT_TRUE(notice.UserHiveMoved);
    const std::vector<ShownBox> seen = Show(notice.Parts, std::string("damaged-settings-deep-folder-") +
                                                             (c.text.find('\0') != std::string::npos ? "bytes" : "cut") +
                                                             ".png");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, DamagedSettingsCaption);
    EXPECT_TRUE(seen[0].fits) << seen[0].text;
    EXPECT_NE(seen[0].text.find(c.told), std::string::npos) << seen[0].text;
    EXPECT_NE(seen[0].text.find("It was kept beside it as HKEY_CURRENT_USER.reg.damaged-"), std::string::npos)
        << seen[0].text;
    EXPECT_NE(seen[0].text.find("The program goes on with its first settings."), std::string::npos) << seen[0].text;
  }
}

TEST_F(DamagedSettingsNoticeTest, AFolderAtTheSettingsPathIsToldOnceAndLeftWhereItIs) {
  std::filesystem::create_directory(hive_);
  const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
  EXPECT_FALSE(notice.UserHiveMoved);
  const std::vector<ShownBox> seen = Show(notice.Parts, "damaged-settings-folder.png");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].fits) << seen[0].text;
  EXPECT_NE(seen[0].text.find("HKEY_CURRENT_USER.reg cannot be used: it is a folder, not a file. It was left where it is."),
            std::string::npos)
      << seen[0].text;
  EXPECT_TRUE(std::filesystem::is_directory(hive_));
}

// A text that fits keeps its paths whole; only one that does not gives up the middle
// folders, never the file name.
TEST_F(DamagedSettingsNoticeTest, OnlyATextThatDoesNotFitLosesTheMiddleOfItsPaths) {
  TfrmMsgBox box(nullptr);
  const std::string shortText = "The settings file /home/ann/.config/Movrani/registry/HKEY_CURRENT_USER.reg is damaged.";
  std::string fitted = FitDamagedSettingsText(box.lblMessage, shortText).toStdString();
  for (size_t p; (p = fitted.find("\u200B")) != std::string::npos;) fitted.erase(p, 3);
  EXPECT_EQ(fitted, shortText);
  const std::string deep = "/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/" + std::string(40, 'c') +
                           "/d/e/f/g/h/i/j/k/l/m/n/HKEY_CURRENT_USER.reg";
  std::string longer = "The settings file " + deep + " is damaged at line 4: the file is cut short. It was kept beside "
                       "it as HKEY_CURRENT_USER.reg.damaged-20250101-120000. The program goes on with its first settings.";
  fitted = FitDamagedSettingsText(box.lblMessage, longer).toStdString();
  for (size_t p; (p = fitted.find("\u200B")) != std::string::npos;) fitted.erase(p, 3);
  EXPECT_LT(fitted.size(), longer.size());
  EXPECT_NE(fitted.find("/\u2026/"), std::string::npos) << fitted;
  EXPECT_NE(fitted.find("/HKEY_CURRENT_USER.reg is damaged at line 4: the file is cut short."), std::string::npos)
      << fitted;
}

}  // namespace

// The help starter opens the help file only through a program registered with the
// desktop for its type, and says in one line on standard error why nothing opens when
// there is none: the desktop's own "open" would say the file was taken while no viewer
// ever shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TLMDStarter.h"
#include "TestEnv.h"

namespace {

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = testenv::MakeDir("desktop");
    home_ = root + "/data";
    config_ = root + "/config";
    for (const std::string& d : {home_ + "/applications", config_, root + "/system/applications", root + "/docs"})
      std::filesystem::create_directories(d);
    env_.emplace_back(std::make_unique<testenv::ScopedEnv>("XDG_DATA_HOME", home_));
    env_.emplace_back(std::make_unique<testenv::ScopedEnv>("XDG_DATA_DIRS", root + "/system"));
    env_.emplace_back(std::make_unique<testenv::ScopedEnv>("XDG_CONFIG_HOME", config_));
    env_.emplace_back(std::make_unique<testenv::ScopedEnv>("XDG_CONFIG_DIRS", root + "/system-config"));
    // The system's folder holds the system's types (the types come from the same
    // folders as the desktop entries) but none of its desktop entries.
    std::filesystem::create_directory_symlink("/usr/share/mime", root + "/system/mime");
    help_ = root + "/docs/helpprg.chm";
    testenv::WriteFile(help_, std::string("ITSF\x03\0\0\0", 8));
    TLMDStarter::SetOpener(nullptr);
  }
  void Entry(const std::string& id, const std::string& body) {
    testenv::WriteFile(home_ + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=Viewer\n" + body);
  }
  std::string home_, config_, help_;
  std::vector<std::unique_ptr<testenv::ScopedEnv>> env_;
};

TEST_F(HelpViewerTest, AViewerCountsOnlyWhenItsEntryNamesTheTypeAndItsProgramIsThere) {
  struct Case {
    const char* what;
    const char* entry;      // the viewer's desktop entry, "" for none
    const char* mimeapps;   // the user's mimeapps.list, "" for none
    const char* expected;   // the entry found, "" for none
  } cases[] = {
      {"no viewer", "", "", ""},
      {"a viewer for the type", "Exec=/bin/sh %f\nMimeType=application/vnd.ms-htmlhelp;\n", "", "xchm.desktop"},
      {"a viewer for the type's alias", "Exec=sh %f\nMimeType=text/plain;application/x-chm;\n", "", "xchm.desktop"},
      {"a viewer for other types", "Exec=/bin/sh %f\nMimeType=text/plain;\n", "", ""},
      {"a viewer whose program is gone", "Exec=/nonexistent/xchm %f\nMimeType=application/vnd.ms-htmlhelp;\n", "",
       ""},
      {"a viewer whose TryExec is gone",
       "TryExec=no-such-viewer\nExec=/bin/sh %f\nMimeType=application/vnd.ms-htmlhelp;\n", "", ""},
      {"a hidden viewer", "Hidden=true\nExec=/bin/sh %f\nMimeType=application/vnd.ms-htmlhelp;\n", "", ""},
      {"a viewer the user removed", "Exec=/bin/sh %f\nMimeType=application/vnd.ms-htmlhelp;\n",
       "[Removed Associations]\napplication/vnd.ms-htmlhelp=xchm.desktop;\n", ""},
      {"a default the user chose", "Exec=/bin/sh %f\nMimeType=text/plain;\n",
       "[Default Applications]\napplication/vnd.ms-htmlhelp=xchm.desktop\n", "xchm.desktop"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(home_ + "/applications/xchm.desktop");
    std::filesystem::remove(config_ + "/mimeapps.list");
    if (*c.entry) Entry("xchm.desktop", c.entry);
    if (*c.mimeapps) testenv::WriteFile(config_ + "/mimeapps.list", c.mimeapps);
    EXPECT_EQ(TLMDStarter::ViewerFor(QString::fromStdString(help_)).toStdString(), c.expected) << c.what;
  }
}

TEST_F(HelpViewerTest, WithoutAViewerNothingIsStartedAndTheReasonIsLogged) {
  TLMDStarter starter;
  starter.Command = QString::fromStdString(help_);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(starter.Execute());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(help_ + " was not opened: no program for "), std::string::npos) << err;
  EXPECT_NE(err.find("application/vnd.ms-htmlhelp"), std::string::npos) << err;
  EXPECT_NE(err.find("xchm or kchmviewer"), std::string::npos) << err;

  starter.Command = QString::fromStdString(help_ + ".missing");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(starter.Execute());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("was not opened: there is no such file"),
            std::string::npos);
}

}  // namespace

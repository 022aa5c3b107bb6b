// The installed tree: every file in its place, desktop entries and AppStream metadata
// that the desktop's own validators pass, and nothing in it that points back into the
// build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <vector>

#include "InstalledTree.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Fixture shared by every test below: each test stops in SetUp when the tree could not be made,
// and tree() hands all tests the one tree built for the whole process.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, and the message carries the cmake output kept in
    // Error().
    ASSERT_TRUE(tree().Error().empty()) << tree().Error();
  }
  static const InstalledTree& tree() { return InstalledTree::Get(); }
};

// stat follows links, so a link counts by its target; a missing file, a directory or a file
// without the others' execute bit gives false.
bool Executable(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH);
}

TEST_F(InstallTest, EveryFileIsInItsPlace) {
  struct Entry {
    std::string path;
    bool program;
  };
  // Each path is relative to the /usr prefix. A program must be executable by every user; any
  // other entry must be a regular file that is not empty.
  std::vector<Entry> entries = {
      {"bin/Statdesk", true},
      {"bin/Wirepost", true},
      {"bin/accounting-server", true},
      {"bin/make-demo-month", true},
      {"bin/regedit", true},
      {std::string(TALLIVEX_INSTALL_HELPERDIR) + "/crash-reporter", true},
      {std::string(TALLIVEX_INSTALL_DATADIR) + "/lng/German.lng", false},
      {std::string(TALLIVEX_INSTALL_DATADIR) + "/lng/Russian.lng", false},
      {"share/applications/com.movrani.Statdesk.desktop", false},
      {"share/applications/com.movrani.Wirepost.desktop", false},
      {"share/metainfo/com.movrani.Statdesk.metainfo.xml", false},
      {"share/metainfo/com.movrani.Wirepost.metainfo.xml", false},
      {"share/icons/hicolor/16x16/apps/com.movrani.Statdesk.png", false},
  };
  // Wirepost's icon is checked at six sizes; Statdesk's only at 16x16, listed above.
  for (int size : {16, 24, 32, 48, 64, 128}) {
    const std::string n = std::to_string(size);
    entries.push_back({"share/icons/hicolor/" + n + "x" + n + "/apps/com.movrani.Wirepost.png", false});
  }
  // The help file is expected only when the build was configured to have one.
  if (TALLIVEX_HAS_HELP_FILE) entries.push_back({std::string(TALLIVEX_INSTALL_DATADIR) + "/helpprg.chm", false});

  for (const Entry& e : entries) {
    const std::string path = tree().Path(e.path);
    EXPECT_TRUE(fs::is_regular_file(path)) << e.path;
    // The error code keeps file_size from throwing; a missing file is already reported by the
    // is_regular_file check above it.
    std::error_code ec;
    if (e.program) EXPECT_TRUE(Executable(path)) << e.path << " is not executable by every user";
    else EXPECT_GT(fs::file_size(path, ec), 0u) << e.path;
  }
  // The crash reporter is started by the programs, not by users: not in bin.
  EXPECT_FALSE(fs::exists(tree().Path("bin/crash-reporter")));
}

// Every installed file, binaries included, is searched as raw bytes for the build's bin path.
TEST_F(InstallTest, NothingInstalledNamesTheBuildFolder) {
  // A program that found its helpers through a path into the build would work in the
  // build and nowhere else.
  const std::string build = std::string(TALLIVEX_BUILD_DIR) + "/bin";
  // The walk starts at Root(), not the prefix, so files installed outside /usr are searched too.
  for (const auto& entry : fs::recursive_directory_iterator(tree().Root())) {
    if (!entry.is_regular_file()) continue;
    const std::string data = testenv::ReadFile(entry.path().string());
    EXPECT_EQ(data.find(build), std::string::npos) << entry.path() << " names " << build;
  }
}

TEST_F(InstallTest, DesktopEntriesPassDesktopFileValidate) {
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  // ASSERT stops the test when the tool is not found on the PATH of the test process.
  ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate is missing: Debian's desktop-file-utils (scripts/setup)";
  for (const char* id : {"com.movrani.Statdesk", "com.movrani.Wirepost"}) {
    const std::string file = tree().Path(std::string("share/applications/") + id + ".desktop");
    // Run uses CleanEnvironment and a 60 s limit; a start failure, crash or timeout shows as exit
    // code -1.
    const InstalledTree::Result r = InstalledTree::Run(validate.toStdString(), {QString::fromStdString(file)});
    EXPECT_EQ(r.exitCode, 0) << id << ": " << r.out << r.err;
    // Not even a hint (a category without its main category, a deprecated key).
    EXPECT_EQ(r.out + r.err, "") << id;
  }
}

// Each entry must start its program by bare name, that name must be an executable in bin, and the
// icon must be named by the entry's id.
TEST_F(InstallTest, DesktopEntriesNameTheInstalledProgramsAndIcons) {
  struct Case {
    const char* id;
    const char* exec;
    std::vector<std::string> lines;
  } cases[] = {
      {"com.movrani.Statdesk", "Statdesk", {"Name=Tallivex Statdesk", "Categories=Office;Finance;"}},
      {"com.movrani.Wirepost",
       "Wirepost",
       {"Name=Movra Wirepost", "Name[de]=", "Name[ru]=", "Comment[de]=", "Comment[ru]=",
        "Categories=Network;InstantMessaging;"}},
  };
  for (const Case& c : cases) {
    const std::string text = testenv::ReadFile(tree().Path(std::string("share/applications/") + c.id + ".desktop"));
    // The newlines on both sides demand the whole line, so an absolute path or added arguments
    // such as "%U" fail.
    EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << c.id;
    EXPECT_TRUE(Executable(tree().Path(std::string("bin/") + c.exec))) << c.id;
    EXPECT_NE(text.find(std::string("\nIcon=") + c.id + "\n"), std::string::npos) << c.id;
    // A line only has to begin this way, so "Name[de]=" checks that the key is there with any
    // value.
    for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line), std::string::npos) << c.id << ": " << line;
  }
}

TEST_F(InstallTest, MetadataPassesAppstreamValidation) {
  const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
  ASSERT_FALSE(appstreamcli.isEmpty()) << "appstreamcli is missing: Debian's appstream (scripts/setup)";
  for (const char* id : {"com.movrani.Statdesk", "com.movrani.Wirepost"}) {
    const std::string file = tree().Path(std::string("share/metainfo/") + id + ".metainfo.xml");
    // "--no-net" keeps the validation from reaching the network.
    const InstalledTree::Result r = InstalledTree::Run(
        appstreamcli.toStdString(), {QStringLiteral("validate"), QStringLiteral("--no-net"), QString::fromStdString(file)});
    EXPECT_EQ(r.exitCode, 0) << id << ": " << r.out << r.err;
  }
  // The tree as a whole: each metadata file's desktop entry and icon are found.
  const InstalledTree::Result r = InstalledTree::Run(
      appstreamcli.toStdString(),
      {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QString::fromStdString(tree().Path(""))});
  // validate-tree is given the folder that holds /usr, the whole installed tree.
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

}  // namespace

// Files of the exports are written whole or not at all.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "Exception.h"
#include "ExportFile.h"
#include "HtmlExport.h"
#include "SmallDisk.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

int FilesIn(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(ExportFile, CommitReplacesTheFileAndAnUncommittedWriteLeavesItAsItWas) {
  const std::string dir = testenv::MakeDir("whole");
  const std::string path = dir + "/printed.csv";
  testenv::WriteFile(path, "previous export\r\n");
  {
    ExportFile file(path);
    file.WriteLine("half");
    // no commit: the export failed after writing had begun
  }
  EXPECT_EQ(testenv::ReadFile(path), "previous export\r\n");
  EXPECT_EQ(FilesIn(dir), 1);
  {
    ExportFile file(path);
    for (int i = 0; i < 20000; ++i) file.WriteLine("line " + std::to_string(i));  // beyond the write buffer
    file.Commit();
  }
  const std::string text = testenv::ReadFile(path);
  EXPECT_EQ(text.substr(0, 8), "line 0\r\n");
  EXPECT_EQ(text.substr(text.size() - 12), "line 19999\r\n");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(ExportFile, PathsThatCannotBeWrittenRaiseWithThePath) {
  const std::string dir = testenv::MakeDir("bad");
  fs::create_directories(dir + "/folder");
  testenv::WriteFile(dir + "/plain", "x");
  for (const std::string& path : {dir + "/missing/printed.csv", dir + "/folder", dir + "/plain/printed.csv"}) {
    try {
      ExportFile file(path);
      file.Commit();
      ADD_FAILURE() << path << " was written";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(testenv::ReadFile(dir + "/plain"), "x");
}

// A folder the user cannot write, with a shared export file the user can: as root,
// whom permission bits do not stop, this thread's file-system ids are switched to an
// unprivileged user meanwhile (setfsuid drops the file capabilities with them).
class ClosedFolder {
 public:
  ClosedFolder() {
    char pattern[] = "/tmp/tallivex-closed-XXXXXX";  // outside the test's private root, which only root may enter
    dir_ = ::mkdtemp(pattern);
    testenv::WriteFile(dir_ + "/shared.csv", "previous export, longer than the new one\r\n");
    ::chmod((dir_ + "/shared.csv").c_str(), 0666);
    testenv::WriteFile(dir_ + "/protected.csv", "protected\r\n");
    ::chmod((dir_ + "/protected.csv").c_str(), 0444);
    ::chmod(dir_.c_str(), 0555);
    if (::geteuid() == 0) {
      ::setfsgid(65534);
      ::setfsuid(65534);
    }
  }
  ~ClosedFolder() {
    if (::geteuid() == 0) {
      ::setfsuid(0);
      ::setfsgid(0);
    }
    ::chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

TEST(ExportFile, AWritableFileInAClosedFolderIsWrittenInPlaceAtCommit) {
  ClosedFolder closed;
  const std::string path = closed.Dir() + "/shared.csv";
  {
    ExportFile file(path);
    EXPECT_TRUE(file.InPlace());
    file.WriteLine("half");
    // no commit: the old content stays
  }
  EXPECT_EQ(testenv::ReadFile(path), "previous export, longer than the new one\r\n");
  {
    ExportFile file(path);
    for (int i = 0; i < 20000; ++i) file.WriteLine("line " + std::to_string(i));  // beyond the write buffer
    EXPECT_EQ(testenv::ReadFile(path), "previous export, longer than the new one\r\n");
    file.Commit();
  }
  const std::string text = testenv::ReadFile(path);
  EXPECT_EQ(text.substr(0, 8), "line 0\r\n");
  EXPECT_EQ(text.substr(text.size() - 12), "line 19999\r\n");
  {
    ExportFile file(path);
    file.WriteLine("short");
    file.Commit();
  }
  EXPECT_EQ(testenv::ReadFile(path), "short\r\n");  // nothing of the longer content is left
  EXPECT_EQ(FilesIn(closed.Dir()), 2);
  // A new file or a protected one still cannot be written there.
  for (const char* name : {"new.csv", "protected.csv"}) {
    try {
      ExportFile file(closed.Dir() + "/" + name);
      ADD_FAILURE() << name << " was opened";
    } catch (const ExportFileError& e) {
      EXPECT_EQ(e.Message(), "Cannot write the file \"" + closed.Dir() + "/" + name + "\": Permission denied");
    }
  }
  EXPECT_EQ(FilesIn(closed.Dir()), 2);
}

// Writes a file larger than the room left and commits it; the message it raised, ""
// when none.
std::string WriteTooMuch(const std::string& path) {
  try {
    ExportFile file(path);
    const std::string line(1000, 'x');
    for (int i = 0; i < 1000; ++i) file.WriteLine(line);
    file.Commit();
  } catch (const ExportFileError& e) {
    return e.Message();
  }
  return "";
}

// A write that finds no room fails with the system's reason of the call that failed,
// and leaves nothing behind: a full disk, and a file-size limit (in a child process,
// which keeps its limit and its ignored SIGXFSZ to itself).
TEST(ExportFile, AFullDiskOrAFileSizeLimitFailsWithTheSystemsReason) {
  const std::string dir = testenv::MakeDir("limit");
  const std::string path = dir + "/printed.csv";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 16, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool reason = WriteTooMuch(path) == "Cannot write the file \"" + path + "\": File too large";
    ::_exit(!reason ? 1 : FilesIn(dir) != 0 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another message, 2: a file left behind";

  SmallDisk disk(256 << 10);
  if (disk.Path().empty()) GTEST_SKIP() << "the full disk case needs a small tmpfs: " << disk.Why();
  const std::string full = disk.Path() + "/printed.csv";
  EXPECT_EQ(WriteTooMuch(full), "Cannot write the file \"" + full + "\": No space left on device");
  EXPECT_EQ(FilesIn(disk.Path()), 0);
}

TEST(HtmlText, EscapesMarkupAndWritesLatin1WithReferencesForTheRest) {
  EXPECT_EQ(HtmlExport::Escape("<b>Tom & \"Jerry\"</b>'"), "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;'");
  EXPECT_EQ(HtmlExport::Latin1("plain"), "plain");
  EXPECT_EQ(HtmlExport::Latin1("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xFC\xDF" "e");
  EXPECT_EQ(HtmlExport::Latin1("\xE6\xBC\xA2 \xE2\x82\xAC"), "&#28450; &#8364;");
  // The C1 controls would read as Windows-1252 letters ("\x85" as an ellipsis).
  EXPECT_EQ(HtmlExport::Latin1("a\xC2\x80" "b\xC2\x85" "c\xC2\x9F" "d\xC2\xA0" "e"), "a&#128;b&#133;c&#159;d\xA0" "e");
}

}  // namespace

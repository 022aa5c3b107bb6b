// File helpers of the environment: lists and deletes by pattern, folder trees, sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CEnv.h"
#include "TestEnv.h"

namespace {

// Each listing also checks that Count agrees with Items(), so the two views of the array cannot
// drift apart unnoticed.
std::vector<std::string> List(const std::string& folder, const std::string& pattern) {
  CDynamicStringsArray list;
  CEnv::GetFilesList(folder, pattern, &list);
  EXPECT_EQ(list.Count, static_cast<int>(list.Items().size()));
  return list.Items();
}

class FilesTest : public ::testing::Test {
 protected:
  // Names are chosen so the patterns can test case (sysenv.LOG), a name without an extension
  // ("log") and one-character stems (a, b); each file holds its own name.
  void SetUp() override {
    dir_ = testenv::MakeDir("files");
    for (const char* name : {"b.log", "a.log", "sysenv.LOG", "crash.elf", "x-HKLM.reg", "notes.txt", "log"})
      testenv::WriteFile(dir_ + "/" + name, name);
    std::filesystem::create_directory(dir_ + "/folder.log");  // a folder is never a match
  }
  std::string dir_;
};

}  // namespace

struct PatternCase {
  const char* pattern;
  std::vector<std::string> names;
};

// Lets gtest name a failing case by its pattern instead of dumping the struct's bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.pattern; }

class FilesPatternTest : public FilesTest, public ::testing::WithParamInterface<PatternCase> {};

// The expected names are listed sorted, and sysenv.LOG matching "*.log" shows that matching
// ignores case.
TEST_P(FilesPatternTest, ListsFullPathsOfMatchingFilesSortedByName) {
  std::vector<std::string> expected;
  for (const std::string& n : GetParam().names) expected.push_back(dir_ + "/" + n);
  EXPECT_EQ(List(dir_, GetParam().pattern), expected);
  // A trailing separator on the folder changes nothing.
  EXPECT_EQ(List(dir_ + "/", GetParam().pattern), expected);
}

// "?.log" keeps only one-character stems (a.log, b.log, not sysenv.LOG), "*.lng" matches nothing
// and yields an empty list, and "log" matches only the exact name.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FilesPatternTest,
    ::testing::Values(PatternCase{"*.log", {"a.log", "b.log", "sysenv.LOG"}}, PatternCase{"*.elf", {"crash.elf"}},
                      PatternCase{"*.reg", {"x-HKLM.reg"}}, PatternCase{"?.log", {"a.log", "b.log"}},
                      PatternCase{"*.lng", {}}, PatternCase{"log", {"log"}}));

// GetFilesList appends rather than clears: "kept" stays at index 0 with the one match after it, so
// Count is 2. A missing folder and an empty folder path both give nothing.
TEST_F(FilesTest, ListAddsToTheListAndMissingFoldersGiveNothing) {
  CDynamicStringsArray list;
  list.AddItem("kept");
  CEnv::GetFilesList(dir_, "*.elf", &list);
  ASSERT_EQ(list.Count, 2);
  EXPECT_STREQ(list[0], "kept");
  EXPECT_EQ(List(dir_ + "/missing", "*"), std::vector<std::string>{});
  EXPECT_EQ(List("", "*.log"), std::vector<std::string>{});
}

// folder.log matches the pattern but is a folder, so it must survive; files not matching "*.log"
// stay as well.
TEST_F(FilesTest, DeleteFilesRemovesOnlyTheMatches) {
  CEnv::DeleteFiles(dir_, "*.log");
  EXPECT_TRUE(List(dir_, "*.log").empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/folder.log"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/crash.elf"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/log"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/notes.txt"));
  CEnv::DeleteFiles(dir_ + "/missing", "*");  // no error
}

// Returns true when the tree already exists, even with a trailing separator, and false when a file
// blocks a level or the path is empty.
TEST(CreateDirectoryTree, CreatesEveryLevelAndToleratesExisting) {
  std::string base = testenv::MakeDir("tree");
  std::string deep = base + "/Movrani/Error Logs/Movra Tallivex Server";
  EXPECT_TRUE(CEnv::CreateDirectoryTree(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(CEnv::CreateDirectoryTree(deep + "/"));
  testenv::WriteFile(base + "/file", "x");
  EXPECT_FALSE(CEnv::CreateDirectoryTree(base + "/file/sub"));
  EXPECT_FALSE(CEnv::CreateDirectoryTree(""));
}

// A missing path and a folder both give 0, so a result of 0 cannot tell an empty file from no
// file.
TEST(GetFileSize, SizeInBytesAndZeroWhenMissing) {
  std::string dir = testenv::MakeDir("sizes");
  testenv::WriteFile(dir + "/f", std::string(12345, 'x'));
  EXPECT_EQ(CEnv::_GetFileSize(dir + "/f"), 12345u);
  EXPECT_EQ(CEnv::_GetFileSize(dir + "/none"), 0u);
  EXPECT_EQ(CEnv::_GetFileSize(dir), 0u);
}

// Choice of the folder for log files: program folder when writable (or mode 2), else the
// per-user fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CEnv.h"
#include "ErrorLogFolder.h"
#include "TestEnv.h"

namespace {

// Each test gets a new CEnv. The tests read an empty ShellFolder after the call as proof that no
// per-user fallback was looked up.
class ErrorLogFolderTest : public ::testing::Test {
 protected:
  ErrorLogFolderTest() : env_("Movra Tallivex Server", true, nullptr) {}
  CEnv env_;
};

// A path that cannot be written even by root: below a regular file.
std::string UnwritableFolder() {
  // A regular file stands where a folder is expected, so any create or write below it fails with
  // ENOTDIR whatever the permissions are; the case therefore holds even when the tests run as
  // root.
  std::string dir = testenv::MakeDir("readonly");
  testenv::WriteFile(dir + "/file", "x");
  return dir + "/file/sub";
}

}  // namespace

// Mode 1 makes the choice depend on a write probe: the folder must come back empty afterwards, so
// the probe entry is removed again.
TEST_F(ErrorLogFolderTest, WritableProgramFolderIsUsedAndTheProbeIsGone) {
  std::string program = testenv::MakeDir("program");
  env_.ProgramFolder = program;
  env_.LogLocationMode = 1;
  EXPECT_EQ(ChooseErrorLogFolder(&env_), program);
  EXPECT_FALSE(std::filesystem::exists(program + "/qwertyuiop"));
  EXPECT_TRUE(std::filesystem::is_empty(program));
  EXPECT_TRUE(env_.ShellFolder.empty());  // no fallback looked up
}

// The mode stays at the constructor's default, and the expected path is built from XDG_DATA_HOME,
// which the test environment must set.
TEST_F(ErrorLogFolderTest, UnwritableProgramFolderFallsBackToTheUsersFolder) {
  env_.ProgramFolder = UnwritableFolder();
  std::string expected = std::string(std::getenv("XDG_DATA_HOME")) + "/Movrani/Error Logs/Movra Tallivex Server";
  EXPECT_EQ(ChooseErrorLogFolder(&env_), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(env_.ShellFolder, std::getenv("XDG_DATA_HOME"));
}

// An entry already present under the probe's name counts as "not writable" and leads to the
// fallback. Its contents must survive, and the application name is used as the last path part
// unchanged, spaces and parentheses included.
TEST_F(ErrorLogFolderTest, ALeftOverProbeFolderMeansFallbackAndIsLeftAlone) {
  std::string program = testenv::MakeDir("program-probe");
  std::filesystem::create_directory(program + "/qwertyuiop");
  testenv::WriteFile(program + "/qwertyuiop/keep", "x");
  env_.ProgramFolder = program;
  env_.AppName = "Movra Wirepost (Tallivex Edition)";
  EXPECT_EQ(ChooseErrorLogFolder(&env_),
            std::string(std::getenv("XDG_DATA_HOME")) + "/Movrani/Error Logs/Movra Wirepost (Tallivex Edition)");
  EXPECT_TRUE(std::filesystem::exists(program + "/qwertyuiop/keep"));
}

// Mode 2 takes the program folder without any check: it is returned even when unwritable, or when
// a probe entry is already there.
TEST_F(ErrorLogFolderTest, ModeTwoTakesTheProgramFolderWithoutAProbe) {
  std::string unwritable = UnwritableFolder();
  env_.ProgramFolder = unwritable;
  env_.LogLocationMode = 2;
  EXPECT_EQ(ChooseErrorLogFolder(&env_), unwritable);
  EXPECT_TRUE(env_.ShellFolder.empty());

  std::string program = testenv::MakeDir("program-mode2");
  std::filesystem::create_directory(program + "/qwertyuiop");
  env_.ProgramFolder = program;
  EXPECT_EQ(ChooseErrorLogFolder(&env_), program);
}

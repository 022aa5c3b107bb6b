// The single-instance lock: one holder at a time, only in a folder of this user's,
// never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NamedMutex.h"
#include "TestEnv.h"

namespace {

using testenv::ScopedEnv;

TEST(NamedMutexTest, OneHolderAtATimeAndFreeAgainOnClose) {
  const std::string run = testenv::MakeDir("run");
  ScopedEnv r("XDG_RUNTIME_DIR", run.c_str());
  NamedMutex first("Instance");
  EXPECT_FALSE(first.AlreadyExists());
  EXPECT_TRUE(std::filesystem::exists(run + "/Instance.lock"));
  {
    NamedMutex second("Instance");
    EXPECT_TRUE(second.AlreadyExists());
  }
  first.Close();
  NamedMutex third("Instance");
  EXPECT_FALSE(third.AlreadyExists());
}

TEST(NamedMutexTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  const std::string run = testenv::MakeDir("run");
  const std::string target = testenv::MakeDir("elsewhere") + "/victim";
  std::filesystem::create_symlink(target, run + "/Linked.lock");
  ScopedEnv r("XDG_RUNTIME_DIR", run.c_str());
  NamedMutex m("Linked");
  EXPECT_FALSE(m.AlreadyExists()) << "a lock that cannot be made lets the program go on";
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
}

TEST(NamedMutexTest, TheFolderIsTheUsersOwnAndNoLink) {
  const std::string home = testenv::MakeDir("home");
  const std::string linkedRun = testenv::Root() + "/linked-run";
  std::filesystem::create_directory_symlink(testenv::MakeDir("real-run"), linkedRun);
  ScopedEnv h("HOME", home.c_str());
  const bool perUserRun = [] {
    struct stat st{};
    std::string run = "/run/user/" + std::to_string(getuid());
    return lstat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
  }();
  const std::string fallback = perUserRun ? "/run/user/" + std::to_string(getuid()) : home + "/.cache";
  {
    // A runtime folder that is a link, or missing, is passed over.
    ScopedEnv r("XDG_RUNTIME_DIR", linkedRun.c_str());
    EXPECT_EQ(NamedMutex::LockFolder(), fallback);
  }
  ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(NamedMutex::LockFolder(), fallback);
  // A home folder that is not a real folder of this user's gives no lock folder at all,
  // never a shared one.
  if (perUserRun) return;
  ScopedEnv linkedHome("HOME", linkedRun.c_str());
  EXPECT_EQ(NamedMutex::LockFolder(), "");
  NamedMutex m("Nowhere");
  EXPECT_FALSE(m.AlreadyExists());
}

}  // namespace

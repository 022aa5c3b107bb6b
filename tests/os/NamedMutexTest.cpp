// The single-instance lock: one holder at a time, only in a folder of this user's,
// never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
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

// A runtime folder of the user's that is read-only: the lock goes to the next folder of
// the list, and a second holder finds it there. Run in a child process that, under root
// (whom permission bits do not stop), becomes an unprivileged user first.
TEST(NamedMutexTest, AReadOnlyRuntimeFolderPassesTheLockToTheNextFolder) {
  const bool root = ::geteuid() == 0;
  const uid_t uid = root ? 65534 : ::getuid();
  const gid_t gid = root ? 65534 : ::getgid();
  // Outside the test's private root, which only root may enter.
  char pattern[] = "/tmp/tallivex-mutex-XXXXXX";
  const std::string base = ::mkdtemp(pattern);
  const std::string run = base + "/run", home = base + "/home";
  for (const std::string& dir : {run, home}) {
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), uid, gid), 0);
  }
  ::chmod(base.c_str(), 0755);
  ::chmod(run.c_str(), 0500);
  const std::string perUserRun = "/run/user/" + std::to_string(uid);
  const bool hasPerUserRun = [&] {
    struct stat st{};
    return ::lstat(perUserRun.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           ::access(perUserRun.c_str(), W_OK) == 0;
  }();
  const std::string next = hasPerUserRun ? perUserRun : home + "/.cache";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)) ::_exit(10);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    NamedMutex first("ReadOnlyRun");
    if (first.AlreadyExists()) ::_exit(1);
    if (first.Folder() != next) ::_exit(2);
    NamedMutex second("ReadOnlyRun");
    ::_exit(second.AlreadyExists() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(run.c_str(), 0700);
  std::filesystem::remove_all(base);
  if (hasPerUserRun) std::filesystem::remove(perUserRun + "/ReadOnlyRun.lock");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the first found a holder, 2: not in " << next
                                    << ", 3: a second holder took it too, 10: no unprivileged user";
}

}  // namespace

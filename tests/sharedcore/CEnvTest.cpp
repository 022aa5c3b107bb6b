// The environment's fields and folders on this machine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "AccountHome.h"
#include "CEnv.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace {

// Path of the running test program, read from the /proc/self/exe link.
std::string SelfExe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

using testenv::ScopedEnv;

}  // namespace

// Identity fields come from the executable, the name passed in and build constants; shell folders
// stay empty until GetShellFolders fills them from the XDG variables, which these comparisons need
// set in the test's environment.
TEST(CEnvTest, IdentityAndProgramFieldsComeFromTheExecutable) {
  CEnv env("Movra Tallivex Server", true, nullptr);
  std::string exe = SelfExe();
  EXPECT_EQ(env.AppName, "Movra Tallivex Server");
  EXPECT_EQ(env.SoftwareName, "Tallivex");
  EXPECT_EQ(env.Version, TALLIVEX_VERSION);
  EXPECT_EQ(env.VersionText, std::string(TALLIVEX_VERSION) + " (" + TALLIVEX_BUILD_DATE + ")");
  EXPECT_EQ(env.ModuleName, std::filesystem::path(exe).filename().string());
  EXPECT_EQ(env.ProgramFolder, std::filesystem::path(exe).parent_path().string());
  // The size is cut to the field's 32 bits.
  EXPECT_EQ(env.FileSize, static_cast<uint32_t>(std::filesystem::file_size(exe)));
  EXPECT_EQ(env.LogLocationMode, 0);
  // With no tool folder recorded in the registry it falls back to the program's folder.
  EXPECT_EQ(env.SupportToolFolder, env.ProgramFolder);
  EXPECT_TRUE(env.ShellFolder.empty());
  env.GetShellFolders();
  EXPECT_EQ(env.ShellFolder, std::getenv("XDG_DATA_HOME"));
  EXPECT_EQ(env.ExportFolder, std::getenv("XDG_DOCUMENTS_DIR"));
}

// The temp folder is made under XDG_CACHE_HOME with mode 0700 and owned by the effective user;
// lstat reports the path itself, not a link target.
TEST(CEnvTest, TemporaryFolderIsPrivateAndOwned) {
  std::string cache = testenv::MakeDir("cache");
  ScopedEnv c("XDG_CACHE_HOME", cache);
  CEnv env("T", true, nullptr);
  EXPECT_EQ(env.TempFolder, cache + "/Movrani/Temp");
  struct stat st{};
  ASSERT_EQ(lstat(env.TempFolder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  // A folder opened to others is narrowed again.
  chmod(env.TempFolder.c_str(), 0777);
  // A second CEnv finds the folder opened to 0777 and sets it back to 0700.
  CEnv again("T", true, nullptr);
  ASSERT_EQ(lstat(again.TempFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CEnvTest, TemporaryFolderThatIsALinkIsRefused) {
  std::string cache = testenv::MakeDir("cache-link");
  std::string elsewhere = testenv::MakeDir("elsewhere");
  std::filesystem::create_directories(cache + "/Movrani");
  std::filesystem::create_directory_symlink(elsewhere, cache + "/Movrani/Temp");
  ScopedEnv c("XDG_CACHE_HOME", cache);
  // A link at the temp folder's place is refused with an Exception, even though its target is a
  // real folder.
  EXPECT_THROW(CEnv("T", true, nullptr), Exception);
}

TEST(CEnvTest, DefaultTemporaryFolderIsUnderTheHomeCache) {
  std::string home = testenv::MakeDir("home2");
  ScopedEnv h("HOME", home);
  ScopedEnv c("XDG_CACHE_HOME", "relative/is/ignored");
  // PrivateTempFolder ignores a relative XDG_CACHE_HOME and uses .cache under HOME.
  EXPECT_EQ(CEnv::PrivateTempFolder(), home + "/.cache/Movrani/Temp");
}

TEST(CEnvTest, ExportFolderFallsBackToHome) {
  std::string home = testenv::MakeDir("home3");
  ScopedEnv h("HOME", home);
  ScopedEnv d("XDG_DOCUMENTS_DIR", home + "/does-not-exist");
  ScopedEnv x("XDG_CONFIG_HOME", home + "/.config");
  CEnv env("T", true, nullptr);
  // The documents folder named does not exist, so ExportFolder falls back to HOME.
  EXPECT_EQ(env.ExportFolder, home);
}

TEST(CEnvTest, UptimesAreSensible) {
  CEnv env("T", true, nullptr);
  // Both uptimes become seconds, e.g. 1 h 2 min 3 s gives 3723, so they can be compared.
  long sys = env.SystemUpTime.Hours * 3600L + env.SystemUpTime.Minutes * 60 + env.SystemUpTime.Seconds;
  long prog = env.ProgramUpTime.Hours * 3600L + env.ProgramUpTime.Minutes * 60 + env.ProgramUpTime.Seconds;
  EXPECT_LT(env.SystemUpTime.Minutes, 60);
  EXPECT_LT(env.SystemUpTime.Seconds, 60);
  // The program cannot have run longer than the system.
  EXPECT_LE(prog, sys);
  // This test program started moments ago.
  EXPECT_LT(prog, 3600);
}

// Without a registry value InstallTime is the executable's modification time in local time; a
// readable value wins, and text that is not a date falls back again.
TEST(CEnvTest, InstallTimeIsTheRegistryValueElseTheExecutablesDate) {
  CEnv before("T", true, nullptr);
  struct stat st{};
  ASSERT_EQ(stat(SelfExe().c_str(), &st), 0);
  tm t{};
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
  localtime_r(&st.st_mtime, &t);
  EXPECT_EQ(before.InstallTime.wYear, t.tm_year + 1900);
  EXPECT_EQ(before.InstallTime.wMonth, t.tm_mon + 1);
  EXPECT_EQ(before.InstallTime.wDay, t.tm_mday);
  EXPECT_EQ(before.InstallTime.wMinute, t.tm_min);

  // A text value in the machine hive sets every field, the day of week included, counted with
  // Sunday as 0.
  registry::SetString(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "InstallTime", "2006-07-05 09:03:07");
  CEnv env("T", true, nullptr);
  EXPECT_EQ(env.InstallTime.wYear, 2006);
  EXPECT_EQ(env.InstallTime.wMonth, 7);
  EXPECT_EQ(env.InstallTime.wDay, 5);
  EXPECT_EQ(env.InstallTime.wHour, 9);
  EXPECT_EQ(env.InstallTime.wMinute, 3);
  EXPECT_EQ(env.InstallTime.wSecond, 7);
  EXPECT_EQ(env.InstallTime.wDayOfWeek, 3);  // a Wednesday

  registry::SetString(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "InstallTime", "not a date");
  CEnv bad("T", true, nullptr);
  EXPECT_EQ(bad.InstallTime.wYear, t.tm_year + 1900);
  // Removes the value so later tests see the executable's date again.
  registry::DeleteValue(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "InstallTime");
}

TEST(CEnvTest, SupportToolFolderComesFromItsKey) {
  const char* key = "Software\\Movrani\\Software\\PRODUCTS\\Movra Quillon";
  registry::SetString(registry::Hive::LocalMachine, key, "InstallFolder", "/opt/movrani/quillon");
  EXPECT_EQ(CEnv("T", true, nullptr).SupportToolFolder, "/opt/movrani/quillon");
  registry::SetString(registry::Hive::CurrentUser, key, "InstallFolder", "/home/x/Quillon Tool/");
  // A user value overrides the machine's, with its trailing slash dropped.
  EXPECT_EQ(CEnv("T", true, nullptr).SupportToolFolder, "/home/x/Quillon Tool");
  registry::DeleteValue(registry::Hive::LocalMachine, key, "InstallFolder");
  registry::DeleteValue(registry::Hive::CurrentUser, key, "InstallFolder");
}

// A hive that does not parse must not stop construction: lookups give nothing, so the tool folder
// falls back.
TEST(CEnvTest, ADamagedHiveDoesNotStopTheEnvironment) {
  std::string dir = testenv::MakeDir("damaged-registry");
  testenv::WriteFile(dir + "/HKEY_CURRENT_USER.reg", "not a registry file\n");
  ScopedEnv r("MOVRANI_REGISTRY_DIR", dir);
  CEnv env("T", true, nullptr);
  EXPECT_EQ(env.SupportToolFolder, env.ProgramFolder);
  // The damaged file stays as it was.
  env.WriteModulePID(123);
  EXPECT_EQ(testenv::ReadFile(dir + "/HKEY_CURRENT_USER.reg"), "not a registry file\n");
}

// ClearModulePID removes the record only when it names this process or a process that has ended; a
// record of another running process stays.
TEST(CEnvTest, ModulePidIsRecordedAndCleared) {
  CEnv env("Movra Tallivex Server", true, nullptr);
  const std::string key = "Software\\Movrani\\Movra Tallivex Server";
  env.WriteModulePID(static_cast<uint32_t>(getpid()));
  EXPECT_EQ(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID"), static_cast<uint32_t>(getpid()));
  env.ClearModulePID();
  EXPECT_FALSE(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID"));
  env.ClearModulePID();  // nothing to clear: no error

  // A second instance clearing on its way out leaves a running first instance's record:
  // the parent process stands for the running console here.
  uint32_t other = static_cast<uint32_t>(getppid());
  // The parent is alive during the test, so its pid stands for a running instance.
  registry::SetDWord(registry::Hive::CurrentUser, key, "ModulePID", other);
  env.ClearModulePID();
  EXPECT_EQ(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID"), other);
  // A record of a process that has ended is stale and is cleared.
  pid_t child = fork();
  if (child == 0) _exit(0);
  // The child has exited and been reaped, so its pid names no running process when recorded.
  waitpid(child, nullptr, 0);
  registry::SetDWord(registry::Hive::CurrentUser, key, "ModulePID", static_cast<uint32_t>(child));
  env.ClearModulePID();
  EXPECT_FALSE(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID"));
}

TEST(CEnvTest, ModulePidIsClearedByWhatTheLockedReadFinds) {
  // While another process holds the hive's lock, a running console's record replaces
  // this process's own; the clear waits for the lock and must then keep that record.
  CEnv env("Movra Tallivex Server", true, nullptr);
  const std::string key = "Software\\Movrani\\Movra Tallivex Server";
  env.WriteModulePID(static_cast<uint32_t>(getpid()));
  const std::string hive = registry::HiveFile(registry::Hive::CurrentUser);
  const std::string lockFile =
      std::filesystem::path(hive).parent_path().string() + "/.HKEY_CURRENT_USER.lock";
  // Takes the exclusive flock on the hive's lock file, so the clearing thread must wait for it.
  int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::thread clearing([&] { env.ClearModulePID(); });
  // The pause lets the thread reach the lock and block before the file changes; the test counts on
  // 300 ms being enough.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint32_t other = static_cast<uint32_t>(getppid());
  char line[64];
  // %08x gives eight hex digits, the width the store writes, so the replacement overwrites the old
  // entry exactly without shifting the rest of the file.
  std::snprintf(line, sizeof line, "\"ModulePID\"=dword:%08x", other);
  std::string text = testenv::ReadFile(hive);
  const size_t at = text.find("\"ModulePID\"=dword:");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, std::strlen(line), line);
  testenv::WriteFile(hive, text);
  // Releasing the lock lets the thread read the changed file; it must keep the parent's record, as
  // that is not this process's pid.
  flock(fd, LOCK_UN);
  close(fd);
  clearing.join();
  EXPECT_EQ(registry::GetDWord(registry::Hive::CurrentUser, key, "ModulePID"), other);
  registry::DeleteValue(registry::Hive::CurrentUser, key, "ModulePID");
}

TEST(CEnvTest, TimeStampFitsTwentyBytesAndFileNames) {
  char buffer[20];
  std::memset(buffer, 'X', sizeof buffer);
  // The buffer was filled with 'X', so a missing terminator would show as extra characters; 15
  // characters plus terminator fit well inside 20.
  CEnv::GetTimeStamp(buffer, "MY");
  std::string stamp = buffer;
  ASSERT_EQ(stamp.size(), 15u);
  // Only digits and dashes, so the stamp can be part of a file name.
  for (char c : stamp) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || c == '-') << stamp;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // It starts with the four-digit year.
  EXPECT_EQ(std::stoi(stamp.substr(0, 4)), now.wYear);
}

TEST(CEnvTest, AnsiToUnicodeConvertsAndCutsAtTheBuffer) {
  char16_t wide[8];
  // The size counts UTF-16 units including the terminator: "Grüße" takes 5 plus 1 of 8.
  CEnv::ANSI2Unicode("Grüße", wide, 8);
  EXPECT_EQ(std::u16string(wide), u"Grüße");
  char16_t small[4];
  std::fill(std::begin(small), std::end(small), u'#');
  // With 4 units, three characters and the terminator fit: "abc".
  CEnv::ANSI2Unicode("abcdef", small, 4);
  EXPECT_EQ(std::u16string(small), u"abc");
  // A character outside the basic plane is not split at the cut.
  char16_t pair[3];
  // The emoji needs two units; "a", the pair and the terminator make 4, so in 3 units only "a" is
  // kept.
  CEnv::ANSI2Unicode("a\xF0\x9F\x98\x80", pair, 3);
  EXPECT_EQ(std::u16string(pair), u"a");
  char16_t fits[4];
  CEnv::ANSI2Unicode("a\xF0\x9F\x98\x80", fits, 4);
  EXPECT_EQ(std::u16string(fits), u"a\U0001F600");
}

// With HOME, XDG_CONFIG_HOME and the registry folder variable cleared, HiveFile falls back to the
// home folder from the password database, as AccountHome reads it.
TEST(CEnvTest, WithoutHomeTheUserSettingsAreUnderTheAccountsHome) {
  const std::string home = testenv::AccountHome();
  ASSERT_FALSE(home.empty());
  ScopedEnv h("HOME", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv registryDir("MOVRANI_REGISTRY_DIR", nullptr);
  // Only where the files would be: nothing is read or written in the account's home.
  EXPECT_EQ(registry::HiveFile(registry::Hive::CurrentUser), home + "/.config/Movrani/registry/HKEY_CURRENT_USER.reg");
  // A relative HOME is not used either; the account's home is.
  ScopedEnv relative("HOME", "relative/home");
  EXPECT_EQ(registry::HiveFile(registry::Hive::CurrentUser), home + "/.config/Movrani/registry/HKEY_CURRENT_USER.reg");
}

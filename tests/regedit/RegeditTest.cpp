// regedit /e and /s, run as the program the diagnostics start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RegText.h"
#include "RegistryStore.h"
#include "TestEnv.h"

using namespace registry;

namespace {

// Outcome of one regedit run: code is the exit status, or -1 when the child did not exit normally
// (for example, killed by a signal), and err is what it wrote to standard error.
struct RunResult {
  int code = -1;
  std::string err;
};

// Runs build/bin/regedit with args and registryDir as its store; standard error captured.
RunResult Regedit(const std::vector<std::string>& args, const std::string& registryDir) {
  // One fixed file under the test root; each run reopens it with "w", so err holds only the latest
  // run's output.
  std::string errFile = testenv::Root() + "/regedit.err";
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so the exec'd program sees registryDir while the test process keeps
    // its own store setting.
    setenv("MOVRANI_REGISTRY_DIR", registryDir.c_str(), 1);
    FILE* e = freopen(errFile.c_str(), "w", stderr);
    (void)e;
    std::string prog = testenv::BinDir() + "/regedit";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure; _exit(127) then ends the forked copy at once, so it never
    // goes on running the rest of the test binary.
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  RunResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit status from 0 to 255 can match.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = std::filesystem::exists(errFile) ? testenv::ReadFile(errFile) : "";
  return r;
}

// Each test gets a fresh store folder, and the in-process registry calls (FillKnownKey, GetString)
// use it through MOVRANI_REGISTRY_DIR; TearDown puts back the value saved in SetUp.
class RegeditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::getenv("MOVRANI_REGISTRY_DIR");
    store_ = testenv::MakeDir("store");
    setenv("MOVRANI_REGISTRY_DIR", store_.c_str(), 1);
  }
  void TearDown() override { setenv("MOVRANI_REGISTRY_DIR", saved_.c_str(), 1); }

  std::string saved_;
  std::string store_;
};

// The key as the command line names it, with its root; kKey below is the same key relative to
// HKEY_CURRENT_USER, for the in-process store calls.
const char kFullKey[] = "HKEY_CURRENT_USER\\Software\\Movrani\\Movra Tallivex Server";
const char kKey[] = "Software\\Movrani\\Movra Tallivex Server";

// The export of the small key below, as the registry editor writes it, before encoding.
const char kExpected[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Movrani\\Movra Tallivex Server]\r\n"
    "\"ServerToConnect\"=\"localhost\"\r\n"
    "\"RemoteAccessPort\"=dword:00001fa3\r\n"
    "\"Flags\"=hex:01,00,ff\r\n"
    "\"Path\"=\"C:\\\\Temp\\\\\\\"x\\\"\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Movrani\\Movra Tallivex Server\\Columns]\r\n"
    "@=\"Grüße\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\r\n";

// Writes exactly the values kExpected lists: 8099 is 0x1fa3 and 42 is 0x2a; the backslashes and
// quotes in Path come out escaped in the export.
void FillKnownKey() {
  SetString(Hive::CurrentUser, kKey, "ServerToConnect", "localhost");
  SetDWord(Hive::CurrentUser, kKey, "RemoteAccessPort", 8099);
  SetBinary(Hive::CurrentUser, kKey, "Flags", {0x01, 0x00, 0xff});
  SetString(Hive::CurrentUser, kKey, "Path", "C:\\Temp\\\"x\"");
  SetString(Hive::CurrentUser, std::string(kKey) + "\\Columns", "", "Grüße");
  SetDWord(Hive::CurrentUser, std::string(kKey) + "\\Columns", "Count", 42);
  // A sibling that must not be exported.
  SetString(Hive::CurrentUser, "Software\\Movrani\\Movra Wirepost (Tallivex Edition)", "x", "y");
}

}  // namespace

TEST_F(RegeditTest, ExportWritesTheRegistryEditorsFormatByteForByte) {
  FillKnownKey();
  std::string out = testenv::Root() + "/export one.reg";
  RunResult r = Regedit({"/e", out, kFullKey}, store_);
  ASSERT_EQ(r.code, 0) << r.err;
  std::string bytes = testenv::ReadFile(out);
  std::string expected = RegText::ToUtf16Le(kExpected);
  // The UTF-16LE byte order mark is checked first, so a wrong encoding fails with a short message
  // instead of a long byte dump.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes, expected);
  // "ü" as UTF-16LE: fc 00.
  EXPECT_NE(bytes.find(std::string("G\0r\0\xfc\0", 6)), std::string::npos);
}

TEST_F(RegeditTest, ExportsArePrivateToTheUserLikeTheHive) {
  FillKnownKey();
  // With umask 022 a file created with default permissions would be 0644, so 0600 shows the export
  // sets its own mode; the umask is restored before the asserts so a failure cannot leave it
  // changed.
  const mode_t saved = umask(022);  // the usual umask would give 0644
  std::string out = testenv::Root() + "/private.reg";
  RunResult r = Regedit({"/e", out, kFullKey}, store_);
  umask(saved);
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st{};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegeditTest, ADamagedHiveExportsNothingAndIsNeitherMovedNorChanged) {
  const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b";
  testenv::WriteFile(store_ + "/HKEY_CURRENT_USER.reg", damaged);
  std::string out = testenv::Root() + "/from-damaged.reg";
  RunResult exported = Regedit({"/e", out, kFullKey}, store_);
  EXPECT_NE(exported.code, 0);
  EXPECT_FALSE(std::filesystem::exists(out));

  std::string good = testenv::Root() + "/good.reg";
  testenv::WriteFile(good, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=\"b\"\n");
  RunResult imported = Regedit({"/s", good}, store_);
  EXPECT_NE(imported.code, 0);
  EXPECT_NE(imported.err.find("HKEY_CURRENT_USER.reg, line 4"), std::string::npos) << imported.err;

  // A failed run must leave the hive byte for byte as written and must not set aside a ".damaged-"
  // copy in the store.
  EXPECT_EQ(testenv::ReadFile(store_ + "/HKEY_CURRENT_USER.reg"), damaged);
  for (const auto& e : std::filesystem::directory_iterator(store_))
    EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
}

// Round trip: export, import into an empty store, export again. The second export names the key as
// "HKCU" in lower case, so it also needs the short root name and case-insensitive key lookup.
TEST_F(RegeditTest, ImportThenExportGivesBackTheSameFile) {
  FillKnownKey();
  std::string first = testenv::Root() + "/first.reg";
  ASSERT_EQ(Regedit({"/e", first, kFullKey}, store_).code, 0);

  std::string fresh = testenv::MakeDir("fresh-store");
  RunResult imp = Regedit({"/s", first}, fresh);
  ASSERT_EQ(imp.code, 0) << imp.err;
  // A clean import prints nothing on standard error.
  EXPECT_TRUE(imp.err.empty()) << imp.err;
  std::string second = testenv::Root() + "/second.reg";
  ASSERT_EQ(Regedit({"/e", second, "HKCU\\software\\movrani\\movra tallivex server"}, fresh).code, 0);
  EXPECT_EQ(testenv::ReadFile(second), testenv::ReadFile(first));
}

TEST_F(RegeditTest, ImportTakesUtf8AndSetsADeploymentsSettings) {
  // UTF-8 with no byte order mark and LF line ends, aimed at HKEY_LOCAL_MACHINE rather than the
  // current-user hive.
  std::string file = testenv::Root() + "/deploy.reg";
  testenv::WriteFile(file,
                     "Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Movrani\\Tallivex]\n"
                     "\"InstallTime\"=\"2006-07-05 09:03:07\"\n"
                     "\"BrowseListFile\"=\"/srv/browse.dat\"\n");
  RunResult r = Regedit({"/s", file}, store_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(GetString(Hive::LocalMachine, "Software\\Movrani\\Tallivex", "InstallTime"), "2006-07-05 09:03:07");
  EXPECT_EQ(GetString(Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile"), "/srv/browse.dat");
}

TEST_F(RegeditTest, FailuresExitNonZeroWithAMessageAndChangeNothing) {
  FillKnownKey();
  // Snapshot of the hive before every failing run; the last line requires that none of them
  // changed it.
  std::string hive = testenv::ReadFile(store_ + "/HKEY_CURRENT_USER.reg");

  std::string missingOut = testenv::Root() + "/missing.reg";
  RunResult missing = Regedit({"/e", missingOut, "HKEY_CURRENT_USER\\Software\\Nothing"}, store_);
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(missingOut));

  std::string bad = testenv::Root() + "/bad.reg";
  testenv::WriteFile(bad, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=\"b\"\nnonsense\n");
  RunResult badRun = Regedit({"/s", bad}, store_);
  EXPECT_NE(badRun.code, 0);
  EXPECT_NE(badRun.err.find("bad.reg, line 5"), std::string::npos) << badRun.err;

  RunResult noFile = Regedit({"/s", testenv::Root() + "/no-such.reg"}, store_);
  EXPECT_NE(noFile.code, 0);
  EXPECT_NE(noFile.err.find("no-such.reg"), std::string::npos) << noFile.err;

  RunResult usage = Regedit({"/x"}, store_);
  EXPECT_NE(usage.code, 0);
  EXPECT_NE(usage.err.find("usage"), std::string::npos);

  // HKEY_USERS is a root this tool turns down with a non-zero exit.
  RunResult badRoot = Regedit({"/e", missingOut, "HKEY_USERS\\X"}, store_);
  EXPECT_NE(badRoot.code, 0);

  EXPECT_EQ(testenv::ReadFile(store_ + "/HKEY_CURRENT_USER.reg"), hive);
}

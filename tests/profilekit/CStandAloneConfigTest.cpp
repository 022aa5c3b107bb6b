// Remote-client settings in the registry store, and the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "CEnv.h"
#include "CStandAloneConfig.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A fresh application name per test keeps the store's keys apart.
std::unique_ptr<CEnv> MakeEnv(const std::string& name) {
  auto env = std::make_unique<CEnv>(name, true, nullptr);
  env->ProgramFolder = testenv::MakeDir("program");
  return env;
}

std::vector<std::string> Lines(const std::string& path) {
  std::istringstream in(testenv::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CStandAloneConfig, FirstRunValuesBeforeAnythingWasStored) {
  auto env = MakeEnv("Profilekit First Run");
  CStandAloneConfig config(env.get());
  std::memset(config.ServerToConnect, 'x', 10);
  config.RemoteAccessPort = 1;
  config.ColumnFlags[3] = false;
  config.ReadVantagioClientConfig();
  EXPECT_STREQ(config.ServerToConnect, "localhost");
  EXPECT_EQ(config.RemoteAccessPort, 8099);
  for (bool flag : config.ColumnFlags) EXPECT_TRUE(flag);
}

TEST(CStandAloneConfig, SettingsRoundTripUnderTheApplicationsKey) {
  auto env = MakeEnv("Profilekit Round Trip");
  CStandAloneConfig written(env.get());
  std::string server(259, 's');
  server[0] = 'A';
  std::strcpy(written.ServerToConnect, server.c_str());
  written.RemoteAccessPort = -2;
  for (int k = 0; k < 27; ++k) written.ColumnFlags[k] = (k % 3 == 0);
  written.WriteVantagioClientConfig();

  CStandAloneConfig read(env.get());
  read.ReadVantagioClientConfig();
  EXPECT_EQ(std::string(read.ServerToConnect), server);
  EXPECT_EQ(read.RemoteAccessPort, -2);
  for (int k = 0; k < 27; ++k) EXPECT_EQ(read.ColumnFlags[k], k % 3 == 0) << "flag " << k;

  const std::string key = "Software\\Movrani\\Profilekit Round Trip";
  EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, key, "ServerToConnect"), server);
  EXPECT_EQ(registry::GetDWord(registry::Hive::CurrentUser, key, "RemoteAccessPort"), 0xFFFFFFFEu);
}

TEST(CStandAloneConfig, StoredValuesThatDoNotFitTheirFields) {
  auto env = MakeEnv("Profilekit Odd Values");
  const std::string key = "Software\\Movrani\\Profilekit Odd Values";
  registry::SetString(registry::Hive::CurrentUser, key, "ServerToConnect", std::string(400, 'h'));
  registry::SetBinary(registry::Hive::CurrentUser, key, "ColumnFlags", std::vector<uint8_t>(5, 0));
  CStandAloneConfig config(env.get());
  config.ReadVantagioClientConfig();
  EXPECT_EQ(std::string(config.ServerToConnect), std::string(259, 'h'));
  EXPECT_EQ(config.RemoteAccessPort, 8099);
  for (bool flag : config.ColumnFlags) EXPECT_TRUE(flag);
}

std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(CStandAloneConfig, LongServerNamesAreCutOnACharacterBoundaryWhenStoredAndRead) {
  struct Case {
    const char* piece;  // one character
    int count;
    int kept;           // whole characters in 259 bytes
  };
  const Case cases[] = {{"s", 300, 259}, {"\xc3\xa4", 300, 129}, {"\xe2\x82\xac", 100, 86}, {"\xf0\x9f\x96\xa8", 70, 64}};
  auto env = MakeEnv("Profilekit Long Names");
  const std::string key = "Software\\Movrani\\Profilekit Long Names";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const std::string typed = Times(c.piece, c.count);
    const std::string kept = Times(c.piece, c.kept);

    // Stored: as the window's close sets and writes it.
    CStandAloneConfig written(env.get());
    written.SetServerToConnect(typed);
    EXPECT_EQ(std::string(written.ServerToConnect), kept);
    written.WriteVantagioClientConfig();
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, key, "ServerToConnect"), kept);

    // A field filled byte by byte to its end is stored without the split character.
    std::memcpy(written.ServerToConnect, typed.data(), 259);
    written.ServerToConnect[259] = '\0';
    written.WriteVantagioClientConfig();
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, key, "ServerToConnect"), kept);

    // Read: a longer value in the store (written by another tool) is cut the same way.
    registry::SetString(registry::Hive::CurrentUser, key, "ServerToConnect", typed);
    CStandAloneConfig read(env.get());
    read.ReadVantagioClientConfig();
    EXPECT_EQ(std::string(read.ServerToConnect), kept);
  }
}

TEST(CStandAloneConfig, DebugLogLinesFromTwoThreadsStayWhole) {
  auto env = MakeEnv("Profilekit Log Threads");
  CStandAloneConfig config(env.get());
  const int perThread = 2000;
  const std::string padding(200, '.');
  auto writer = [&](char who) {
    for (int i = 0; i < perThread; ++i)
      config.WriteDebugLog(std::string("TStatdeskMainForm::Test ") + who + " " + std::to_string(i) + " " + padding);
  };
  std::thread a(writer, 'A'), b(writer, 'B');
  a.join();
  b.join();

  std::vector<std::string> lines = Lines(config.DebugLogPath());
  ASSERT_EQ(lines.size(), 2u * perThread);
  const std::regex shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} TStatdeskMainForm::Test ([AB]) (\d+) \.{200}$)");
  int next[2] = {0, 0};
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    int who = m[1] == "A" ? 0 : 1;
    EXPECT_EQ(std::stoi(m[2]), next[who]++) << "lines of one thread keep their order";
  }
  EXPECT_EQ(next[0], perThread);
  EXPECT_EQ(next[1], perThread);
}

TEST(CStandAloneConfig, DebugLogAppendsOneLinePerCall) {
  auto env = MakeEnv("Profilekit Log Lines");
  CStandAloneConfig config(env.get());
  config.WriteDebugLog("--- Begin of connection section ---.");
  config.WriteDebugLog("two\nparts");
  CStandAloneConfig again(env.get());  // a second object appends to the same log
  again.WriteDebugLog("--- End of connection section ---.");
  std::vector<std::string> lines = Lines(config.DebugLogPath());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(24), "--- Begin of connection section ---.");
  EXPECT_EQ(lines[1].substr(24), "two parts");
  EXPECT_EQ(lines[2].substr(24), "--- End of connection section ---.");
}

// The log lies where the crash reporter collects "*.log": the program folder when it
// is writable, else the per-user error-log folder.
TEST(CStandAloneConfig, DebugLogLiesInTheErrorLogFolder) {
  {
    auto env = MakeEnv("Profilekit Log Program Folder");
    env->LogLocationMode = 1;
    CStandAloneConfig config(env.get());
    config.WriteDebugLog("here");
    EXPECT_TRUE(fs::exists(env->ProgramFolder + "/Statdesk-debug.log"));
    EXPECT_FALSE(fs::exists(env->ProgramFolder + "/qwertyuiop"));
  }
  // A folder left where the write probe goes makes the probe fail (as a read-only
  // program folder does, which root would not notice).
  auto env = MakeEnv("Profilekit Log Fallback");
  env->LogLocationMode = 1;
  fs::create_directory(env->ProgramFolder + "/qwertyuiop");
  CStandAloneConfig config(env.get());
  config.WriteDebugLog("elsewhere");
  env->GetShellFolders();
  std::string expected = env->ShellFolder + "/Movrani/Error Logs/Profilekit Log Fallback/Statdesk-debug.log";
  EXPECT_EQ(config.DebugLogPath(), expected);
  ASSERT_TRUE(fs::exists(expected));
  EXPECT_EQ(Lines(expected).size(), 1u);
  EXPECT_FALSE(fs::exists(env->ProgramFolder + "/Statdesk-debug.log"));
  EXPECT_TRUE(fs::is_directory(env->ProgramFolder + "/qwertyuiop"));
}

// A folder where the settings file belongs: the settings read as their first-run values
// and the close's write stores nothing and says so in the debug log, leaving the folder
// as it is, instead of failing the close.
TEST(CStandAloneConfig, AFolderInPlaceOfTheSettingsFileGivesFirstRunValuesAndAQuietClose) {
  const std::string dir = testenv::MakeDir("registry-folder");
  testenv::ScopedEnv registryDir("MOVRANI_REGISTRY_DIR", dir);
  const std::string hive = registry::HiveFile(registry::Hive::CurrentUser);
  fs::create_directory(hive);
  auto env = MakeEnv("Profilekit Folder Hive");
  CStandAloneConfig config(env.get());
  config.ReadVantagioClientConfig();
  EXPECT_STREQ(config.ServerToConnect, "localhost");
  EXPECT_EQ(config.RemoteAccessPort, 8099);
  config.SetServerToConnect("elsewhere");
  EXPECT_NO_THROW(config.WriteVantagioClientConfig());
  EXPECT_TRUE(fs::is_directory(hive));
  const std::vector<std::string> lines = Lines(config.DebugLogPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("CStandAloneConfig::WriteVantagioClientConfig: the settings were not saved. Message = "
                              "Registry file " + hive + ": it is a folder, not a file"),
            std::string::npos)
      << lines.back();
}

}  // namespace

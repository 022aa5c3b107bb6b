// The console's error report "msg.txt" and the hand-off to the support tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "CEnv.h"
#include "ErrorReporting.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Each record in the report starts with this line of 74 dashes.
const std::string kSep = std::string(74, '-') + "\n";

std::string StoredCommand() {
  auto v = registry::GetString(registry::Hive::CurrentUser, kSupportToolKey, kSupportCommandValue);
  return v ? *v : "<none>";
}

// Each test gets its own environment with ReportEnv set through InitErrorReporting. TearDown
// clears ReportEnv, because the env_ it points to is freed afterwards.
class ConsoleErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<CEnv>("Movra Tallivex Server", true, nullptr);
    env_->ProgramFolder = testenv::MakeDir("program");
    // A support tool in a folder with blanks: it records that it ran.
    env_->SupportToolFolder = testenv::MakeDir("support tool") + "/Movra Quillon";
    fs::create_directories(env_->SupportToolFolder);
    marker_ = env_->SupportToolFolder + "/ran";
    // The stub tool writes a marker file when it runs. The tool may start after WriteErrorReportAs
    // returns, so ToolRan polls for the marker.
    testenv::WriteFile(env_->SupportToolFolder + "/tessary", "#!/bin/sh\necho started > '" + marker_ + "'\n");
    chmod((env_->SupportToolFolder + "/tessary").c_str(), 0700);
    InitErrorReporting(env_.get());
    // The stored command and any earlier report files are removed, so each test sees only what it
    // produced itself.
    registry::DeleteValue(registry::Hive::CurrentUser, kSupportToolKey, kSupportCommandValue);
    fs::remove(env_->TempFolder + "/msg.txt");
    fs::remove(env_->TempFolder + "/si.txt");
  }
  void TearDown() override { ReportEnv = nullptr; }
  bool ToolRan() {
    // Polls at most 200 times, 25 ms apart: about 5 seconds.
    for (int i = 0; i < 200 && !fs::exists(marker_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return fs::exists(marker_);
  }
  std::string Report() { return testenv::ReadFile(env_->TempFolder + "/msg.txt"); }
  std::unique_ptr<CEnv> env_;
  std::string marker_;
};

TEST(SupportCommandTest, BuildsTheCommandFromNumberAndName) {
  CEnv env("Movra Tallivex Server", true, nullptr);
  ReportEnv = &env;
  // The command has the form "-s+NAME+-c+N". Without a second argument, the name is the
  // application name of ReportEnv.
  EXPECT_EQ(BuildSupportCommand(9), "-s+Movra Tallivex Server+-c+9");
  EXPECT_EQ(BuildSupportCommand(-3, "Other"), "-s+Other+-c+-3");
  EXPECT_EQ(BuildSupportCommand(127, ""), "-s++-c+127");
  ReportEnv = nullptr;
}

TEST_F(ConsoleErrorReportTest, CodeNineHundredNinetyNineWritesTheReportAndHandsOverToTheTool) {
  WriteErrorReportAs(999, "Cannot create the main window", "operator");
  // The report is written with code 999, but the command stored for the tool carries code 9.
  EXPECT_EQ(StoredCommand(), "-s+Movra Tallivex Server+-c+9");
  std::string report = Report();
  EXPECT_EQ(report.rfind(kSep + "Software Details:\nError code : 999\nError Details : Cannot create the main window\n"
                                "Software Name : Movra Tallivex Server\nModule : " +
                             env_->ModuleName + "\nVersion : " + env_->VersionText + "\nFile Size : ",
                         0),
            0u)
      << report;
  for (const char* block : {"\nProgram Life Time : ", "\nLocal Printers : ", "\nRemote Printers : ", "\nLocale :\n",
                            "\nProcesses :\n"})
    EXPECT_NE(report.find(block), std::string::npos) << block;
  EXPECT_TRUE(fs::exists(env_->TempFolder + "/si.txt"));
  EXPECT_TRUE(ToolRan());
}

TEST_F(ConsoleErrorReportTest, CodeZeroEmptyDetailsAndAnEmptyApplicationName) {
  env_->AppName = "";
  WriteErrorReportAs(0, "", "operator");
  // An empty application name is replaced with the module name, and that name also goes into the
  // command.
  EXPECT_EQ(env_->AppName, env_->ModuleName);
  EXPECT_EQ(StoredCommand(), "-s+" + env_->ModuleName + "+-c+9");
  std::string report = Report();
  // Code 0 is written as "detected by user, see comments." rather than as a number.
  EXPECT_NE(report.find("\nError code : detected by user, see comments.\nError Details : \nSoftware Name : " +
                        env_->ModuleName + "\n"),
            std::string::npos)
      << report;
}

TEST_F(ConsoleErrorReportTest, LongDetailsAreCutWithoutSplittingACharacter) {
  // The two bytes of é start right after 258 'a' characters. The cut drops é whole, along with the
  // tail, rather than keeping half a character.
  std::string details = std::string(258, 'a') + "\xC3\xA9" + "tail";  // é across the limit
  // This tool writes no marker; only the report matters in this test.
  testenv::WriteFile(env_->SupportToolFolder + "/tessary", "#!/bin/sh\n");
  WriteErrorReportAs(999, details, "operator");
  EXPECT_NE(Report().find("Error Details : " + std::string(258, 'a') + "\n"), std::string::npos);
}

TEST_F(ConsoleErrorReportTest, TheSystemAccountLeavesNoTrace) {
  // Under the System account nothing is written or stored, and the tool is not started. The 100 ms
  // sleep gives a wrongly started tool time to leave its marker.
  WriteErrorReportAs(999, "x", "System");
  EXPECT_EQ(StoredCommand(), "<none>");
  EXPECT_FALSE(fs::exists(env_->TempFolder + "/msg.txt"));
  EXPECT_FALSE(fs::exists(env_->TempFolder + "/si.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(ConsoleErrorReportTest, LaunchWritesTheCommandAgainAndAnEmptyCommandDoesNothing) {
  // An empty command stores nothing and starts nothing.
  LaunchSupportTool("");
  EXPECT_EQ(StoredCommand(), "<none>");
  EXPECT_FALSE(fs::exists(marker_));

  LaunchSupportTool("-s+Movra Tallivex Server+-c+9");
  EXPECT_EQ(StoredCommand(), "-s+Movra Tallivex Server+-c+9");
  EXPECT_TRUE(ToolRan());
}

// A missing tool does not stop the report from being written.
TEST_F(ConsoleErrorReportTest, AMissingToolIsNotNoticed) {
  fs::remove(env_->SupportToolFolder + "/tessary");
  WriteErrorReportAs(999, "x", "operator");
  EXPECT_TRUE(fs::exists(env_->TempFolder + "/msg.txt"));
}

}  // namespace

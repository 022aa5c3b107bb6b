// The system-information report "si.txt".
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <string>

#include "CEnv.h"
#include "CSysInfo.h"
#include "TestEnv.h"

TEST(CSysInfoTest, WritesEverySectionIntoTheTemporaryFolder) {
  CEnv env("Movra Tallivex Server", true, nullptr);
  CSysInfo info(&env);
  // The report goes to si.txt in the environment's temporary folder.
  ASSERT_TRUE(info.GenerateTextReport());
  std::string path = env.TempFolder + "/si.txt";
  EXPECT_EQ(info.ReportPath(), path);
  std::string text = testenv::ReadFile(path);
  for (const char* section : {"System :\n", "Kernel :\n", "Processors :\n", "Memory :\n", "Disks :\n", "Up Time :\n",
                              "Locale :\n", "Display :\n"})
    EXPECT_NE(text.find(section), std::string::npos) << section;
  utsname u{};
  uname(&u);
  // The kernel release that uname reports must appear in the report.
  EXPECT_NE(text.find(std::string("Release : ") + u.release), std::string::npos);
  EXPECT_NE(text.find("Screen 0 : "), std::string::npos);  // the offscreen screen of the test
  // Only the report is left, no temporary file beside it.
  for (const auto& e : std::filesystem::directory_iterator(env.TempFolder))
    EXPECT_EQ(e.path().filename().string().find("si.txt.tmp"), std::string::npos);
}

TEST(CSysInfoTest, AnUnwritableFolderReportsFailure) {
  CEnv env("T", true, nullptr);
  std::string dir = testenv::MakeDir("si");
  testenv::WriteFile(dir + "/file", "x");
  // TempFolder is a regular file, so si.txt cannot be created beneath it and the report returns
  // false instead of throwing.
  env.TempFolder = dir + "/file";
  EXPECT_FALSE(CSysInfo(&env).GenerateTextReport());
}

// The report blocks and the environment report "sysenv.log".
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "CEnv.h"
#include "CPrinter.h"
#include "CProcess.h"
#include "EnvironmentReport.h"
#include "ErrorReporting.h"
#include "TestEnv.h"

namespace {

// Separator line of 74 dashes plus a newline; the report writes one between blocks and after each
// printer, so the expected strings below are built from it.
const std::string kSep = std::string(74, '-') + "\n";

// Builds a record whose fields PrinterLines prints back, so a test can compare one record's text
// without writing it out; the colour flag starts at 0.
PrinterRecord Printer(const std::string& name) {
  PrinterRecord p;
  p.Name = name;
  p.ShareName = name + "-share";
  p.PortName = "ipp://host/" + name;
  p.DriverName = "Generic PCL";
  p.Available = 1;
  p.ColorPrinter = 0;
  return p;
}

// Expected text for one record made by Printer(name): six labelled lines, a constant EMF line of
// 0, and its own closing separator.
std::string PrinterLines(const std::string& name, int colour) {
  return "Printer  " + name + "\nShare Name  " + name + "-share\nPort Name  ipp://host/" + name +
         "\nDriver Name  Generic PCL\nAvailable?  1\nColorPrinter?  " + std::to_string(colour) +
         "\nEMF Printer?  0\n" + kSep;
}

// The install time's fourth field is the day and the seventh the second, as the expected
// "5.7.2006, 9 h 3 m 7 s" shows. Install at day 5 09:03:07 and now at day 15 09:03:06 is one
// second short of ten days, so the life time reads 9 whole days.
TEST(EnvironmentReportTest, SoftwareBlockNumbersCarryNoLeadingZerosAndTheDayComesFirst) {
  CEnv env("Movra Tallivex Server", true, nullptr);
  env.ModuleName = "Statdesk";
  env.FileSize = 123456;
  // Hours are not folded into days: 27 hours stays "27 h".
  env.SystemUpTime = {27, 4, 9};
  env.ProgramUpTime = {0, 0, 5};
  env.InstallTime = SYSTEMTIME{2006, 7, 3, 5, 9, 3, 7, 0};
  SYSTEMTIME now{2006, 7, 0, 15, 9, 3, 6, 0};
  EXPECT_EQ(EnvironmentReport::SoftwareBlock(env, "Tallivex", "1.0.0", now),
            "Software Name : Tallivex\n"
            "Module : Statdesk\n"
            "Version : 1.0.0\n"
            "File Size : 123456\n"
            "System Up Time : 27 h 4 m 9 s\n"
            "Program Up Time : 0 h 0 m 5 s\n"
            "Program Installed : 5.7.2006, 9 h 3 m 7 s\n"
            "Program Life Time : 9 Days\n");
}

// With an empty printer list and a null connect callback, both counts are 0 and the separators
// follow one another with nothing in between.
TEST(EnvironmentReportTest, NoPrintersGiveTheCountLinesBetweenSeparators) {
  CEnv env("x", true, nullptr);
  CPrinter printers;
  printers.Clear();
  ProcessSnapshot none;
  std::string tail = EnvironmentReport::TailBlocks(env, printers, nullptr, none);
  // rfind(x, 0) == 0 is a prefix test: it finds x only if it starts at position 0.
  EXPECT_EQ(tail.rfind(kSep + "Local Printers : 0\n" + kSep + "Remote Printers : 0\n" + kSep + "Locale :\n", 0), 0u)
      << tail;
  // 13 is the length of "Processes :\n\n", so this takes the last separator plus the empty process
  // block.
  EXPECT_EQ(tail.substr(tail.size() - kSep.size() - 13), kSep + "Processes :\n\n");
}

TEST(EnvironmentReportTest, EachPrinterEndsWithItsOwnSeparatorAndTheRemoteListIsRefilled) {
  CEnv env("x", true, nullptr);
  CPrinter printers;
  printers.Clear();
  printers.Printers = {Printer("laser"), Printer("ink")};
  printers.Count = 2;
  ProcessSnapshot none;
  // The callback refills the same CPrinter that held the local list, so the remote block prints
  // "remote" with colour 1 and not the local records.
  auto connect = [](CPrinter& p) {
    p.Printers = {Printer("remote")};
    p.Printers[0].ColorPrinter = 1;
    p.Count = 1;
  };
  std::string tail = EnvironmentReport::TailBlocks(env, printers, connect, none);
  std::string expected = kSep + "Local Printers : 2\n" + PrinterLines("laser", 0) + PrinterLines("ink", 0) + kSep +
                         "Remote Printers : 1\n" + PrinterLines("remote", 1) + kSep + "Locale :\n";
  EXPECT_EQ(tail.rfind(expected, 0), 0u) << tail;
}

// Count claims three records while the list holds one.
TEST(EnvironmentReportTest, AFaultInAPrinterBlockEndsOnlyThatBlock) {
  CEnv env("x", true, nullptr);
  CPrinter printers;
  printers.Clear();
  printers.Printers = {Printer("laser")};
  printers.Count = 3;  // more than the list holds: the second record faults
  ProcessSnapshot none;
  auto failing = [](CPrinter&) { throw std::runtime_error("scheduler gone"); };
  std::string tail = EnvironmentReport::TailBlocks(env, printers, failing, none);
  // After "laser", the local block stops without further output. The remote block shows only its
  // opening separator, with no count line, because the callback throws first. The Locale block
  // still follows.
  EXPECT_EQ(tail.rfind(kSep + "Local Printers : 3\n" + PrinterLines("laser", 0) + kSep + kSep + "Locale :\n", 0), 0u)
      << tail;
  // The fault stops neither the Locale block nor the Processes block that comes after it.
  EXPECT_NE(tail.find("Processes :\n"), std::string::npos);
}

TEST(EnvironmentReportTest, LocaleAndProcessBlocks) {
  CEnv env("x", true, nullptr);
  env.UserLanguageId = 1031;
  env.SystemLanguageId = 1033;
  // Fills all 14 locale texts so each labelled line can be checked by its index.
  for (size_t i = 0; i < 14; ++i) env.LocaleTexts[i] = "t" + std::to_string(i);
  std::string locale = EnvironmentReport::LocaleBlock(env);
  EXPECT_EQ(locale.rfind("Locale :\nUser Language ID  : 1031\nSystem Language ID  : 1033\nLOCALE_ILANGUAGE  : t0\n"
                         "LOCALE_SLANGUAGE  : t1\n",
                         0),
            0u);
  EXPECT_NE(locale.find("LOCALE_SSORTNAME  : t5\nLOCALE_ICOUNTRY  : t6\n"), std::string::npos);
  // 35 is the length of the last line, which carries text 13, so the block ends with the final
  // entry and no separator.
  EXPECT_EQ(locale.substr(locale.size() - 35), "LOCALE_IDEFAULTANSICODEPAGE  : t13\n");

  ProcessSnapshot s;
  s.Count = 2;
  s.ProcessIds = {1, 4000000000u};
  s.ModuleNames = {"init", "Statdesk"};
  // A PID above the signed 32-bit range is printed in full, not as a negative number.
  EXPECT_EQ(EnvironmentReport::ProcessBlock(s), "Processes :\nPID 1 Module  init\nPID 4000000000 Module  Statdesk\n\n");
  // An empty snapshot still yields the header and a blank line.
  EXPECT_EQ(EnvironmentReport::ProcessBlock(ProcessSnapshot{}), "Processes :\n\n");
}

TEST(EnvironmentReportTest, TheSystemAccountInAnyCaseWritesNothing) {
  // The match is case-insensitive but otherwise exact: a trailing space, an extra letter, the
  // empty string or another account name are not treated as the system user.
  for (const char* name : {"SYSTEM", "system", "System"}) EXPECT_TRUE(EnvironmentReport::IsSystemUser(name)) << name;
  for (const char* name : {"", "SYSTEM ", "systems", "root"}) EXPECT_FALSE(EnvironmentReport::IsSystemUser(name)) << name;

  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  env->ProgramFolder = testenv::MakeDir("system-user");
  env->SoftwareName = "";
  InitErrorReporting(env.get());
  std::filesystem::remove(env->TempFolder + "/si.txt");
  WriteEnvironmentReportAs("sYsTeM");
  EXPECT_FALSE(std::filesystem::exists(ErrorLogFolder + "/sysenv.log"));
  EXPECT_FALSE(std::filesystem::exists(ErrorLogFolder + "/sysinfo.log"));
  EXPECT_FALSE(std::filesystem::exists(env->TempFolder + "/si.txt"));
  EXPECT_EQ(env->SoftwareName, env->ModuleName);  // set before the user is looked at
  // Cleared before env is freed at scope end, so no later code holds a pointer to the freed
  // object.
  ReportEnv = nullptr;
}

TEST(EnvironmentReportTest, AnEmptySoftwareNameIsReportedAsTheModuleAndStaysSo) {
  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  env->ProgramFolder = testenv::MakeDir("report");
  env->SoftwareName = "";
  InitErrorReporting(env.get());
  WriteEnvironmentReportAs("operator");
  std::string report = testenv::ReadFile(ErrorLogFolder + "/sysenv.log");
  // The report opens with a separator and "Software Details:", and the empty software name is
  // printed as the module name.
  EXPECT_EQ(report.rfind(kSep + "Software Details:\nSoftware Name : " + env->ModuleName + "\nModule : " +
                             env->ModuleName + "\nVersion : " + env->Version + "\n",
                         0),
            0u)
      << report;
  EXPECT_EQ(env->SoftwareName, env->ModuleName);
  // sysinfo.log in the error-log folder holds the same bytes as si.txt in the temp folder.
  EXPECT_EQ(testenv::ReadFile(ErrorLogFolder + "/sysinfo.log"), testenv::ReadFile(env->TempFolder + "/si.txt"));
  ReportEnv = nullptr;
}

TEST(EnvironmentReportTest, AnUnwritableErrorLogFolderStillMakesTheSystemReport) {
  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  // Mode 2 with a program folder that does not exist makes the error-log folder unusable. The
  // system report in the temp folder must still appear, and the missing folder must not be
  // created.
  env->LogLocationMode = 2;
  env->ProgramFolder = testenv::Root() + "/absent/folder";
  InitErrorReporting(env.get());
  std::filesystem::remove(env->TempFolder + "/si.txt");
  WriteEnvironmentReportAs("operator");
  EXPECT_TRUE(std::filesystem::exists(env->TempFolder + "/si.txt"));
  EXPECT_FALSE(std::filesystem::exists(testenv::Root() + "/absent"));
  ReportEnv = nullptr;
}

TEST(EnvironmentReportTest, UpTimesAreThoseWhenTheReportIsWritten) {
  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  env->ProgramFolder = testenv::MakeDir("uptime");
  // A program that started 1 h 2 min 5 s ago.
  env->StartedAt = CEnv::SystemSeconds() - 3725.2;
  InitErrorReporting(env.get());
  WriteEnvironmentReportAs("operator");
  const double system = CEnv::SystemSeconds();
  std::string report = testenv::ReadFile(ErrorLogFolder + "/sysenv.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex("\nProgram Up Time : 1 h 2 m ([0-9]+) s\n"))) << report;
  EXPECT_GE(std::stoi(m[1]), 5);
  EXPECT_LE(std::stoi(m[1]), 8);
  ASSERT_TRUE(std::regex_search(report, m, std::regex("\nSystem Up Time : ([0-9]+) h ([0-9]+) m ([0-9]+) s\n")));
  // Converts the reported system up time back to seconds; it must be within 3 s of SystemSeconds
  // read just after the write.
  const double reported = std::stoi(m[1]) * 3600.0 + std::stoi(m[2]) * 60.0 + std::stoi(m[3]);
  EXPECT_NEAR(reported, system, 3.0);
  ReportEnv = nullptr;
}

TEST(EnvironmentReportTest, ALinkPlantedInTheErrorLogFolderIsReplacedNotFollowed) {
  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  env->ProgramFolder = testenv::MakeDir("planted");
  InitErrorReporting(env.get());
  const std::string target = testenv::Root() + "/victim.txt";
  testenv::WriteFile(target, "keep");
  // Both report names, and each name with ".part" plus this process id, point at the target file.
  for (const char* name : {"/sysenv.log", "/sysinfo.log"}) {
    std::filesystem::create_symlink(target, ErrorLogFolder + name);
    // A name beside it that a writer could guess.
    std::filesystem::create_symlink(target, ErrorLogFolder + name + ".part" + std::to_string(getpid()));
  }
  WriteEnvironmentReportAs("operator");
  // The target keeps its contents. Each report name is left as a regular file, not a link,
  // readable and writable by its owner only (0600).
  EXPECT_EQ(testenv::ReadFile(target), "keep");
  for (const char* name : {"/sysenv.log", "/sysinfo.log"}) {
    struct stat st{};
    ASSERT_EQ(lstat((ErrorLogFolder + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  ReportEnv = nullptr;
}

TEST(EnvironmentReportTest, ASchedulerThatNeverAnswersHoldsTheReportAtMostThreeSeconds) {
  int port = 0;
  int listener = testenv::ListenOnLoopback(4, &port);  // accepts, never answers
  cupsSetServer(("127.0.0.1:" + std::to_string(port)).c_str());
  auto env = std::make_unique<CEnv>("Movra Wirepost (Tallivex Edition)", true, nullptr);
  env->ProgramFolder = testenv::MakeDir("silent");
  InitErrorReporting(env.get());
  auto start = std::chrono::steady_clock::now();
  WriteEnvironmentReportAs("operator");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cupsSetServer(nullptr);
  close(listener);
  // The bound is 5 s rather than 3 s, which leaves slack for the rest of the report.
  EXPECT_LT(seconds, 5.0);
  std::string report = testenv::ReadFile(ErrorLogFolder + "/sysenv.log");
  // Both printer blocks end at once; the report goes on.
  EXPECT_EQ(report.find("Printers : "), std::string::npos) << report;
  // Neither printer block writes a count line; only their separators remain, three in a row before
  // Locale.
  EXPECT_NE(report.find(kSep + kSep + kSep + "Locale :\n"), std::string::npos) << report;
  ReportEnv = nullptr;
}

}  // namespace

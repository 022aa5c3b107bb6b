// The console's error report "msg.txt" and the hand-off to the support tool.
#include <chrono>
#include <string>
#include <thread>

#include "CEnv.h"
#include "CPrinter.h"
#include "CProcess.h"
#include "CRegistry.h"
#include "CSysInfo.h"
#include "EnvironmentReport.h"
#include "ErrorReporting.h"
#include "ProcessStarter.h"
#include "ReportFile.h"
#include "SystemTime.h"

const char kSupportToolKey[] = "Software\\Movrani\\Software\\PRODUCTS\\Movra Quillon";
const char kSupportCommandValue[] = "cmdLine";

namespace {

// At most 259 bytes, cut before a partial UTF-8 character.
std::string DetailsField(const std::string& details) {
  // The text is cut at byte 259, then moved back over UTF-8 continuation bytes (10xxxxxx), so the
  // kept part ends before the lead byte of a split character. For example, a two-byte character at
  // bytes 258 and 259 leaves 258 bytes.
  if (details.size() <= 259) return details;
  size_t n = 259;
  while (n > 0 && (static_cast<unsigned char>(details[n]) & 0xC0) == 0x80) --n;
  return details.substr(0, n);
}

void WriteSupportCommand(const std::string& command) {
  CRegistry reg(nullptr);
  reg.SetRoot(HKEY_CURRENT_USER);
  reg.SetString(kSupportToolKey, kSupportCommandValue, command);
}

}  // namespace

std::string BuildSupportCommand(int8_t number, const char* appName) {
  CEnv* env = ReportEnv.load();
  std::string name = appName ? appName : (env ? env->AppName : std::string());
  // The number is printed in decimal, so number 9 with name Statdesk gives "-s+Statdesk+-c+9".
  // With no name and no environment, the name part is empty.
  return "-s+" + name + "+-c+" + std::to_string(static_cast<int>(number));
}

void LaunchSupportTool(const std::string& command) {
  CEnv* env = ReportEnv.load();
  const std::string tool = (env ? env->SupportToolFolder : std::string()) + "/tessary";
  if (command.empty()) return;
  WriteSupportCommand(command);
  // The tool is started only 3 s after its command value is written.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  // Not waited for; a missing tool is not noticed.
  ProcessStarter::Release(ProcessStarter::Start(tool, {}));
}

void WriteErrorReport(int errorCode, const std::string& details) {
  WriteErrorReportAs(errorCode, details, EnvironmentReport::ProcessUserName());
}

void WriteErrorReportAs(int errorCode, const std::string& details, const std::string& userName) {
  CEnv* reportEnv = ReportEnv.load();
  if (!reportEnv) return;
  CEnv& env = *reportEnv;
  CSysInfo sysInfo(&env);
  CPrinter printers;
  // AppName is filled from ModuleName before the SYSTEM check, so the shared environment changes
  // even when no report follows.
  if (env.AppName.empty()) env.AppName = env.ModuleName;
  if (EnvironmentReport::IsSystemUser(userName)) return;

  // Every console report hands code 9 to the support tool. The command is left in the registry
  // before the report is gathered, and again by LaunchSupportTool.
  const std::string command = BuildSupportCommand(9, env.AppName.c_str());
  WriteSupportCommand(command);
  env.GetShellFolders();
  env.MeasureUpTimes();

  SYSTEMTIME now;
  GetLocalTime(&now);
  CProcess processes;
  ProcessSnapshot snapshot;
  processes.GetProcessList(&snapshot);
  std::string text = EnvironmentReport::Separator();
  text += "Software Details:\n";
  if (errorCode != 0)
    text += "Error code : " + std::to_string(errorCode) + "\n";
  else
    text += "Error code : detected by user, see comments.\n";
  text += "Error Details : " + DetailsField(details) + "\n";
  text += EnvironmentReport::SoftwareBlock(env, env.AppName, env.VersionText, now);
  text += EnvironmentReport::TailBlocks(env, printers, [](CPrinter& p) { p.GetConnectedPrinters(); }, snapshot);
  // msg.txt goes to the temporary folder, not to ErrorLogFolder. GenerateTextReport then writes
  // its own report before the tool is started.
  ReportFile::Write(env.TempFolder + "/msg.txt", text);

  sysInfo.GenerateTextReport();
  LaunchSupportTool(command);
}

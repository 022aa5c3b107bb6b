// The files the exception-notify hook writes: the registry exports and the environment
// report.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "CEnv.h"
#include "CPrinter.h"
#include "CProcess.h"
#include "CSysInfo.h"
#include "EnvironmentReport.h"
#include "ErrorReporting.h"
#include "InstallLayout.h"
#include "ProcessStarter.h"
#include "ReportFile.h"
#include "SystemTime.h"

namespace {

std::string RegistryEditorPath() {
  // A set, non-empty MOVRANI_REGEDIT wins over the search.
  if (const char* p = std::getenv("MOVRANI_REGEDIT"); p && *p) return p;
  // Beside the program, else in the install's bin folder (the crash reporter, which
  // makes the exports after a fault, is installed in the helper folder).
  return InstallLayout::Find(InstallLayout::Kind::Program, "regedit");
}

struct Branch {
  const char* suffix;
  const char* root;
};
const Branch kBranches[] = {{"-HKLM.reg", "HKEY_LOCAL_MACHINE\\"}, {"-HKCU.reg", "HKEY_CURRENT_USER\\"}};

std::string ExportFile(const CEnv& env, const Branch& b) {
  // The name joins the folder, AppName, the run's stamp and the branch suffix. For example,
  // AppName Statdesk and stamp S give ErrorLogFolder/Statdesk-S-HKLM.reg.
  return ErrorLogFolder + "/" + env.AppName + "-" + ReportTimeStamp + b.suffix;
}

}  // namespace

std::vector<std::string> RegistryExportFiles() {
  std::vector<std::string> files;
  // Without an environment the list is empty, so the attachment and cleanup hooks touch no
  // exports.
  if (CEnv* env = ReportEnv.load())
    for (const Branch& b : kBranches) files.push_back(ExportFile(*env, b));
  return files;
}

void ExportMakerRegistry() {
  CEnv* env = ReportEnv.load();
  if (!env) return;
  for (const Branch& b : kBranches) {
    std::string key = std::string(b.root) + "Software\\Movrani\\" + env->AppName;
    // The editor path is looked up again for each branch. A failed start (pid not positive) skips
    // the wait and goes on to the next branch.
    int pid = ProcessStarter::Start(RegistryEditorPath(), {"/e", ExportFile(*env, b), key});
    if (pid > 0) ProcessStarter::Wait(pid, 7000);
  }
}

void WriteEnvironmentReport() { WriteEnvironmentReportAs(EnvironmentReport::ProcessUserName()); }

void WriteEnvironmentReportAs(const std::string& userName) {
  CEnv* reportEnv = ReportEnv.load();
  if (!reportEnv) return;
  CEnv& env = *reportEnv;
  CSysInfo sysInfo(&env);
  CPrinter printers;
  // SoftwareName is defaulted before the SYSTEM check, so the environment changes even when
  // nothing is written.
  if (env.SoftwareName.empty()) env.SoftwareName = env.ModuleName;
  if (EnvironmentReport::IsSystemUser(userName)) return;
  env.GetShellFolders();
  env.MeasureUpTimes();

  SYSTEMTIME now;
  GetLocalTime(&now);
  CProcess processes;
  ProcessSnapshot snapshot;
  processes.GetProcessList(&snapshot);
  std::string text = EnvironmentReport::Separator();
  text += "Software Details:\n";
  text += EnvironmentReport::SoftwareBlock(env, env.SoftwareName, env.Version, now);
  text += EnvironmentReport::TailBlocks(env, printers, [](CPrinter& p) { p.GetConnectedPrinters(); }, snapshot);
  // Unlike the console's msg.txt, this report goes to ErrorLogFolder, where the attachment hook
  // collects the *.log files.
  ReportFile::Write(ErrorLogFolder + "/sysenv.log", text);

  sysInfo.GenerateTextReport();
  // si.txt is what GenerateTextReport writes in the temporary folder, so this copy must follow
  // that call.
  ReportFile::Copy(env.TempFolder + "/si.txt", ErrorLogFolder + "/sysinfo.log");
}

// The diagnostic unit of both programs.
//
// InitErrorReporting chooses the folder of this run's diagnostic files, installs the
// three crash-report hooks and sets the reporter's recipients, subject and output
// folder. When the reporter handles an exception the hooks write the registry exports
// and the environment report into that folder, attach its "*.log" files and this run's
// two exports to the report mail (the reporter attaches the report's own crash-log
// record), after the mail delete from the program folder what the report wrote there
// (its record of the crash log, its exports) and nothing else, and end the program
// after the crash log was saved when the reporter shows no dialog of its own.
//
// WriteErrorReport is the console's own report of an exception that reached its entry:
// "msg.txt" and "si.txt" in the temporary folder and the hand-off to the support tool.
//
// The recipients of crash reports (BugReportAddress) are a deployment setting: the text
// value "BugReportAddress" of Software\Movrani\<application name>, in the user's hive or
// else the machine's; addresses separated by ';' or ','. Without it no mail is sent.
// The registry editor started for the exports is $MOVRANI_REGEDIT, else "regedit" in the
// running program's folder or the install's bin folder; the support tool is "tessary"
// in CEnv::SupportToolFolder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CDynamicStringsArray.h"
#include "TEurekaActionType.h"
#include "TEurekaExceptionRecord.h"

class CEnv;

// Module state, set by InitErrorReporting and read-only afterwards. ReportEnv is
// cleared by EndErrorReporting before the environment is deleted; every reader loads it
// once and does nothing without it.
extern std::atomic<CEnv*> ReportEnv;
extern std::string ErrorLogFolder;
extern std::string BugReportSubject;
extern std::string ReportTimeStamp;
extern bool ShowsExceptionDialog;
extern bool RestartsOnTerminate;

// Sets up the error-log folder and the crash-report hooks for this run.
void InitErrorReporting(CEnv* env);
// The same set-up for a folder and time stamp chosen before (the reporter program goes
// on with the files of a crashed run): hooks, subject, recipients, output folder, flags.
void ResumeErrorReporting(CEnv* env, const std::string& folder, const std::string& timeStamp,
                          const std::string& recipients);
// Lets go of the environment (here and in the crash reporter) before it is deleted.
void EndErrorReporting();

// The recipients from the deployment setting above; "" when none is set.
std::string ReadBugReportAddress(const std::string& appName);

// The hooks, called by the crash reporter.
void OnAttachedFilesRequest(const TEurekaExceptionRecord& record, CDynamicStringsArray& AttachedFiles);
void OnExceptionNotify(const TEurekaExceptionRecord& record, bool& Handled);
void OnExceptionActionNotify(const TEurekaExceptionRecord& record, TEurekaActionType EurekaAction, bool& Execute);

// The two registry branches of the program as "<AppName>-<stamp>-HKLM.reg" and
// "-HKCU.reg" in ErrorLogFolder; waits at most 7 s for each export.
void ExportMakerRegistry();
// The paths of those two files, machine first; none without ReportEnv.
std::vector<std::string> RegistryExportFiles();
// "sysenv.log" and "sysinfo.log" in ErrorLogFolder, unless the process runs as SYSTEM.
void WriteEnvironmentReport();
// The same for a given user name (the process's user in WriteEnvironmentReport).
void WriteEnvironmentReportAs(const std::string& userName);

// Writes the console's error report for an exception that reached its entry. Code 0
// is an error the user noticed. Details longer than 259 bytes are cut (never inside a
// character).
void WriteErrorReport(int errorCode, const std::string& details);
void WriteErrorReportAs(int errorCode, const std::string& details, const std::string& userName);
// "-s+" name "+-c+" number; no name stands for ReportEnv->AppName.
std::string BuildSupportCommand(int8_t number, const char* appName = nullptr);
// Leaves the command in the support tool's registry value "cmdLine", waits 3 s and
// starts the tool without waiting for it. An empty command does nothing.
void LaunchSupportTool(const std::string& command);

// Where the support command is left, under HKEY_CURRENT_USER.
extern const char kSupportToolKey[];
extern const char kSupportCommandValue[];

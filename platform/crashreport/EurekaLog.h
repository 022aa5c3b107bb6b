// The crash reporter: the three hook variables, the module options, the installed
// check, the on/off state, forced termination, and the handling of an exception that
// escaped an event handler.
//
// HandleApplicationException, called by the application object's event dispatch, runs
// one exception through these steps while the reporter is on:
//   1. ExceptionNotify (Handled starts true; a hook that clears it leaves the exception
//      to the caller, which then shows its own box);
//   2. atSavingLogFile, the record appended to the crash log <module>.elf in the output
//      path (the program's folder when no path is set; CrashLog.h: shared, locked, a
//      private file of the report's own when it cannot be used), atSavedLogFile;
//   3. when recipients are set: atSendingEmail, the attachment list (the report's own
//      record, as a copy under the crash log's name; then what AttachedFilesRequest
//      adds, each file once, the crash log itself never), the mail handed to sendmail,
//      atSentEmail when the mail program took it;
//   4. when bit 0 of the exception-dialog options is set and this is the UI thread:
//      atShowingExceptionInfo, the dialog (Continue, and Terminate or Restart after the
//      terminate-button operation; it names the crash log while that still holds the
//      record, and the mail once sent), atShowedExceptionInfo;
//   5. when the dialog's terminate button was pressed: atTerminating, then
//      ForceApplicationTermination.
// The mail goes before the dialog, so that it does not wait for somebody to answer.
// Steps 1 to 3 of the reports of one folder run one report at a time
// (CrashReportLock.h). An action is carried out only when the hook leaves Execute true.
// A hook that throws is passed over. The crash log names the call stack: for the
// project's Exception where it was made, for any other exception where it was caught
// here; and the thread by number and, where it has one, by name.
//
// The reporter is installed when the process starts: it also catches exceptions that
// reach std::terminate (crash log and hooks, no dialog), then aborts, and that abort is
// not reported a second time. Once the environment is handed over
// (InitEurekaLogInSharedcoreDLL), the fault signals are caught as well (FaultHandler.h):
// the handler writes the fault and its raw frames to the crash log and starts the
// reporter program "crash-reporter" beside the program, else in the install's helper
// folder (InstallLayout.h; $MOVRANI_CRASH_REPORTER when set), which makes the rest of
// the report outside the crashed process (ReportFault).
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "CDynamicStringsArray.h"
#include "TEurekaActionType.h"
#include "TEurekaExceptionRecord.h"
#include "TEurekaModuleOptions.h"

using TAttachedFilesRequestProc = void (*)(const TEurekaExceptionRecord& record, CDynamicStringsArray& AttachedFiles);
using TExceptionNotifyProc = void (*)(const TEurekaExceptionRecord& record, bool& Handled);
using TExceptionActionNotifyProc = void (*)(const TEurekaExceptionRecord& record, TEurekaActionType EurekaAction,
                                            bool& Execute);

extern TAttachedFilesRequestProc AttachedFilesRequest;
extern TExceptionNotifyProc ExceptionNotify;
extern TExceptionActionNotifyProc ExceptionActionNotify;

// True when the reporter's handler for uncaught exceptions is in place.
bool IsEurekaLogInstalled();
TEurekaModuleOptions* CurrentEurekaLogOptions();
// On at start; off, the reporter handles nothing.
void SetEurekaLogState(bool on);
bool GetEurekaLogState();
// Ends the process at once with exit code 1; toRestart first starts the program anew
// with the same arguments, once this process has ended. A report on its way on this
// thread (a hook ending the program) first sends its mail.
[[noreturn]] void ForceApplicationTermination(TTerminateBtnOperation operation);

// The handling above; false when the reporter is off (or already busy with an
// exception on this thread) or a hook declined: the caller shows its own box then.
bool HandleApplicationException(std::exception_ptr exception);

// Arguments of the program's own that the reporter program gets on a fault (the
// diagnostic unit's folder and time stamp), each "--name=value".
void SetFaultReportArguments(const std::vector<std::string>& arguments);
// Prepares the fault handler anew from the options, the environment and the arguments
// above; called whenever one of them changes.
void RefreshFaultReport();

// In the reporter program: the report of a fault that ended the program described by
// the options, by program (its environment) and by record (LogFile and LogRecord: the
// file and text of the handler's record; CallStack its named frames). Runs the hooks,
// adds the call stack to the record, sends the mail, then shows the dialog when the
// options ask for it and showDialog allows it; a
// termination requested on the way (ForceApplicationTermination) first finishes the
// report and restarts the program when asked, with restartArguments (program first).
class CEnv;
void ReportFault(TEurekaExceptionRecord& record, const CEnv* program, bool showDialog,
                 const std::vector<std::string>& restartArguments);

// Takes the report's own record out of its crash log (the clean-up after the mail);
// false when the log no longer holds it.
bool RemoveCrashLogRecord(const TEurekaExceptionRecord& record);

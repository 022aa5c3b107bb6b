// The steps of the crash reporter's handling of one exception, as the action hook sees
// them (numbered 0 to 8).
#pragma once

enum TEurekaActionType {
  atShowingExceptionInfo = 0,  // the exception dialog is about to be shown
  atShowedExceptionInfo = 1,   // the exception dialog was closed
  atSavingLogFile = 2,         // the crash log is about to be written
  atSavedLogFile = 3,          // the crash log has been written
  atSendingEmail = 4,          // the report mail is about to be sent
  atSentEmail = 5,             // the report mail has been handed to the mail system
  atSendingWebMessage = 6,     // not used by this reporter
  atSentWebMessage = 7,        // not used by this reporter
  atTerminating = 8            // the program is about to be ended by the reporter
};

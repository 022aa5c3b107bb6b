// The diagnostic unit's entry points used by both programs' entries.
#pragma once

#include <string>

class CEnv;

// Sets up the error-log folder and the crash-report hooks for this run.
void InitErrorReporting(CEnv* env);

// Writes the console's error report for an exception that reached its entry.
void WriteErrorReport(int errorCode, const std::string& details);

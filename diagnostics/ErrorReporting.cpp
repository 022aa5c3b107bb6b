#include "ErrorReporting.h"

#include <cstdio>

namespace {
CEnv* ReportEnv = nullptr;
}

void InitErrorReporting(CEnv* env) { ReportEnv = env; }

void WriteErrorReport(int errorCode, const std::string& details) {
  std::fprintf(stderr, "error %d: %s\n", errorCode, details.c_str());
}

// One report at a time in a folder: an exclusive lock (flock) of the folder itself, held
// from the environment report to the clean-up after the mail, so that the reports of
// programs crashing close together in one folder neither mix their files (the shared
// names "sysenv.log", "sysinfo.log", the exports) nor delete each other's. The wait is
// bounded (a report takes well under kWaitMs); after it, or when the folder cannot be
// opened, the report goes on without the lock.
#pragma once

#include <string>

class CrashReportLock {
 public:
  static constexpr int kWaitMs = 90000;

  explicit CrashReportLock(const std::string& folder, int waitMs = kWaitMs);
  ~CrashReportLock();
  CrashReportLock(const CrashReportLock&) = delete;
  CrashReportLock& operator=(const CrashReportLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

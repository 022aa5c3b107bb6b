// The system-information report "si.txt" in the temporary folder: system (host,
// operating system, user), kernel, processors, memory, disks, uptime, locale and display.
// The file is written beside its final name and renamed into place, so a reader never
// sees half a report.
#pragma once

#include <string>

class CEnv;

class CSysInfo {
 public:
  // env: whose TempFolder receives the report; null takes the environment handed to
  // InitEurekaLogInSharedcoreDLL, else CEnv::PrivateTempFolder().
  explicit CSysInfo(CEnv* env = nullptr);
  virtual ~CSysInfo();

  // Writes the report; false when it could not be written.
  bool GenerateTextReport();

  // The report's text as GenerateTextReport writes it.
  std::string ReportText() const;
  // Path of "si.txt".
  std::string ReportPath() const;

 private:
  CEnv* env_;
};

// The crash reporter's module options: report recipients, subject, output folder, the
// exception-dialog options and what the dialog's terminate button does.
//
// Recipients are addresses separated by ';' or ','. Defaults: no recipient, no subject,
// no output path (the program's folder is used), the dialog shown (bit 0 of
// ExceptionDialogOptions), terminate button 0 (terminate; 1 restarts the program).
// The options are process-wide; the reporter reads them when it handles an exception.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

enum TTerminateBtnOperation : uint8_t { toTerminate = 0, toRestart = 1 };

class TEurekaModuleOptions {
 public:
  void SetEMailAddresses(const std::string& addresses);
  void SetEMailSubject(const std::string& subject);
  void SetOutputPath(const std::string& path);
  std::string EMailAddresses() const;
  std::string EMailSubject() const;
  std::string OutputPath() const;

  // bit 0: show the exception dialog
  uint32_t ExceptionDialogOptions() const;
  void SetExceptionDialogOptions(uint32_t options);
  TTerminateBtnOperation TerminateBtnOperation() const;
  void SetTerminateBtnOperation(TTerminateBtnOperation operation);

 private:
  mutable std::mutex mutex_;
  std::string addresses_;
  std::string subject_;
  std::string outputPath_;
  uint32_t dialogOptions_ = 1;
  TTerminateBtnOperation terminateOperation_ = toTerminate;
};

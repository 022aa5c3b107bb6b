/*
 * Each option is read and written under mutex_, and getters return copies, so threads may read and
 * set options at the same time. Each setter stores its value and then calls RefreshFaultReport.
 */
#include "TEurekaModuleOptions.h"

#include "EurekaLog.h"

void TEurekaModuleOptions::SetEMailAddresses(const std::string& addresses) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    addresses_ = addresses;
  }
  // The inner scope releases mutex_ before RefreshFaultReport runs, so the getters, which lock the
  // same non-recursive std::mutex, may be called from it without one thread locking it twice.
  RefreshFaultReport();
}

void TEurekaModuleOptions::SetEMailSubject(const std::string& subject) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    subject_ = subject;
  }
  RefreshFaultReport();
}

void TEurekaModuleOptions::SetOutputPath(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outputPath_ = path;
  }
  RefreshFaultReport();
}

std::string TEurekaModuleOptions::EMailAddresses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return addresses_;
}

std::string TEurekaModuleOptions::EMailSubject() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subject_;
}

std::string TEurekaModuleOptions::OutputPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputPath_;
}

uint32_t TEurekaModuleOptions::ExceptionDialogOptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialogOptions_;
}

// No bits are checked; the whole mask is stored as given.
void TEurekaModuleOptions::SetExceptionDialogOptions(uint32_t options) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dialogOptions_ = options;
  }
  RefreshFaultReport();
}

TTerminateBtnOperation TEurekaModuleOptions::TerminateBtnOperation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return terminateOperation_;
}

void TEurekaModuleOptions::SetTerminateBtnOperation(TTerminateBtnOperation operation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    terminateOperation_ = operation;
  }
  RefreshFaultReport();
}

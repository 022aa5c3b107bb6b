// Helpers of the crash tests: bounded waits, whether a process catches SIGSEGV, and
// the attachments of a report mail.
#pragma once

#include <signal.h>

#include <QByteArray>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace crashtest {

// Waits for a condition, at most timeoutMs.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
  for (int waited = 0; !condition(); waited += 50) {
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// True once the process catches SIGSEGV (its crash reporter is set up).
inline bool CatchesSegv(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1)) & 1u;
  return false;
}

// The decoded attachment of a report mail, "" when it has none of that name.
inline std::string Attachment(const std::string& mail, const std::string& name) {
  size_t at = mail.find("filename=\"" + name + "\"\r\n\r\n");
  if (at == std::string::npos) return "";
  size_t start = mail.find("\r\n\r\n", at) + 4;
  size_t end = mail.find("--", start);
  std::string b64;
  for (char c : mail.substr(start, end - start))
    if (c != '\r' && c != '\n') b64 += c;
  return QByteArray::fromBase64(QByteArray::fromStdString(b64)).toStdString();
}

}  // namespace crashtest

// Helpers of the crash tests: bounded waits, folder listings, a mail program that keeps
// every mail, and the attachments of a report mail.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestEnv.h"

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

// The raw wait status of a child, or -1 when it is still running after timeoutMs.
inline int WaitStatus(int pid, int timeoutMs) {
  int status = -1;
  WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
  return status;
}

// True once the process catches SIGSEGV (its crash reporter is set up).
inline bool CatchesSegv(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1)) & 1u;
  return false;
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A "sendmail" in a folder of its own that keeps every mail it is given with -t, each
// whole in a file of its own.
class Mailbox {
 public:
  Mailbox() : folder_(testenv::MakeDir("mailer")), mails_(testenv::MakeDir("mails")) {
    testenv::WriteFile(folder_ + "/sendmail", "#!/bin/sh\n[ \"$1\" = \"-t\" ] || exit 9\nf='" + mails_ +
                                                  "/mail-'$$\ncat > \"$f.part\" && mv \"$f.part\" \"$f.eml\"\n");
    chmod((folder_ + "/sendmail").c_str(), 0700);
  }
  // The folder to put first on PATH, and the program itself.
  const std::string& Folder() const { return folder_; }
  std::string Program() const { return folder_ + "/sendmail"; }
  // The mails received so far, oldest name first.
  std::vector<std::string> Mails() const {
    std::vector<std::string> mails;
    for (const std::string& name : Names(mails_))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".eml") mails.push_back(testenv::ReadFile(mails_ + "/" + name));
    return mails;
  }
  bool WaitForMails(size_t count, int timeoutMs) const {
    return WaitFor([&] { return Mails().size() >= count; }, timeoutMs);
  }

 private:
  std::string folder_;
  std::string mails_;
};

// The names of a mail's attachments, in order.
inline std::vector<std::string> AttachmentNames(const std::string& mail) {
  std::vector<std::string> names;
  std::regex name("filename=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(mail.begin(), mail.end(), name); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// The base64 part of a mail that starts at start, decoded.
inline std::string DecodedPart(const std::string& mail, size_t start) {
  size_t end = mail.find("--", start);
  std::string b64;
  for (char c : mail.substr(start, end - start))
    if (c != '\r' && c != '\n') b64 += c;
  return QByteArray::fromBase64(QByteArray::fromStdString(b64)).toStdString();
}

// The decoded attachment of a report mail, "" when it has none of that name.
inline std::string Attachment(const std::string& mail, const std::string& name) {
  size_t at = mail.find("filename=\"" + name + "\"\r\n\r\n");
  if (at == std::string::npos) return "";
  return DecodedPart(mail, mail.find("\r\n\r\n", at) + 4);
}

// The decoded text of a report mail (its first part).
inline std::string Body(const std::string& mail) {
  const std::string head = "Content-Transfer-Encoding: base64\r\n\r\n";
  size_t at = mail.find(head);
  return at == std::string::npos ? "" : DecodedPart(mail, at + head.size());
}

}  // namespace crashtest

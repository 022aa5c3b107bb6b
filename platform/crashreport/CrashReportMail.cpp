/*
 * Builds and sends the crash report mail. ParseAddresses checks the recipients, and Compose builds
 * a multipart MIME text whose parts are all base64. SendmailPath picks the program. Send writes
 * the message to a mkstemp file in the private temporary folder, starts the program with -t on
 * that file, waits up to 60 seconds and deletes the file whatever the outcome.
 */
#include "CrashReportMail.h"

#include <unistd.h>

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "CEnv.h"
#include "ProcessStarter.h"

namespace {

// Only bytes below 0x20 and DEL count, so UTF-8 bytes of 0x80 and above pass.
bool HasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Only blanks and tabs are cut; a text made only of them gives "".
std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// A header text: line breaks and other control characters become blanks; non-ASCII
// text is encoded as an RFC 2047 word.
std::string HeaderText(const std::string& text) {
  std::string clean;
  bool ascii = true;
  for (unsigned char c : text) {
    // A subject like "crash\nBcc: x" becomes "crash Bcc: x", so it stays one header line.
    if (c < 0x20 || c == 0x7f) c = ' ';
    if (c >= 0x80) ascii = false;
    clean += static_cast<char>(c);
  }
  if (ascii) return clean;
  return "=?UTF-8?B?" + QByteArray(clean.data(), static_cast<qsizetype>(clean.size())).toBase64().toStdString() + "?=";
}

std::string FileName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string out;
  // Quotes and backslashes become '_' so the name cannot end the quoted parameter; the folders of
  // the path are dropped.
  for (unsigned char c : name) out += (c < 0x20 || c == 0x7f || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
  return out;
}

std::string Base64Lines(const std::string& data) {
  std::string b64 = QByteArray(data.data(), static_cast<qsizetype>(data.size())).toBase64().toStdString();
  std::string out;
  // Base64 is cut into lines of 76 characters, each ending in CR LF: 100 bytes give 136
  // characters, so one line of 76 and one of 60.
  for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\r\n";
  return out;
}

std::string CrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed with no CR before it gets one, so "a\nb" becomes "a\r\nb\r\n"; existing CR LF
    // pairs are kept.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  // The body always ends with a line break; an empty body becomes "\r\n".
  if (out.empty() || out.back() != '\n') out += "\r\n";
  return out;
}

}  // namespace

bool CrashReportMail::ParseAddresses(const std::string& addresses, std::vector<std::string>* list) {
  std::vector<std::string> found;
  std::string current;
  // Empty entries are skipped, so "a@x;;b@y," gives two addresses.
  auto flush = [&]() -> bool {
    std::string a = Trim(current);
    current.clear();
    if (a.empty()) return true;
    // One address with a blank or control character rejects the whole list.
    if (HasControl(a) || a.find(' ') != std::string::npos || a.find('\t') != std::string::npos) return false;
    found.push_back(a);
    return true;
  };
  for (char c : addresses) {
    if (c == ';' || c == ',') {
      if (!flush()) return false;
    } else {
      current += c;
    }
  }
  // On failure *list is left untouched.
  if (!flush() || found.empty()) return false;
  *list = found;
  return true;
}

std::string CrashReportMail::Compose(const std::vector<std::string>& to, const std::string& subject,
                                     const std::string& body, const std::vector<std::string>& attachments) {
  // '_' is not in the base64 alphabet, so the boundary line cannot occur inside any encoded part.
  const std::string boundary = "=_crashreport_" + std::to_string(::getpid()) + "_boundary";
  std::string joined;
  for (const std::string& a : to) joined += (joined.empty() ? "" : ", ") + a;
  std::string m;
  m += "To: " + joined + "\r\n";
  m += "Subject: " + HeaderText(subject) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  m += Base64Lines(CrLf(body));
  for (const std::string& path : attachments) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is left out without notice.
    if (!in) continue;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + FileName(path) + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + FileName(path) + "\"\r\n\r\n";
    m += Base64Lines(data);
  }
  m += "--" + boundary + "--\r\n";
  return m;
}

std::string CrashReportMail::SendmailPath() {
  // A non-empty $MOVRANI_SENDMAIL is used as given, without the executable check the candidates
  // get.
  if (const char* p = std::getenv("MOVRANI_SENDMAIL"); p && *p) return p;
  std::vector<std::string> candidates;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    // b may equal the size, so an entry after a trailing colon is also looked at; PATH
    // "/usr/bin::bin" gives only "/usr/bin/sendmail".
    for (size_t b = 0; b <= all.size();) {
      size_t e = all.find(':', b);
      if (e == std::string::npos) e = all.size();
      // An empty or relative entry would name a program of the current folder: skipped.
      if (e > b && all[b] == '/') candidates.push_back(all.substr(b, e - b) + "/sendmail");
      b = e + 1;
    }
  }
  candidates.push_back("/usr/sbin/sendmail");
  candidates.push_back("/usr/lib/sendmail");
  for (const std::string& c : candidates)
    if (::access(c.c_str(), X_OK) == 0) return c;
  return "";
}

bool CrashReportMail::Send(const std::string& message, std::string* failure) {
  auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  const std::string program = SendmailPath();
  if (program.empty()) return fail("no sendmail program was found");
  std::string folder;
  try {
    folder = CEnv::PrivateTempFolder();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::string path = folder + "/crashmail.XXXXXX";
  // mkstemp replaces XXXXXX in the buffer itself and creates the file exclusively with mode 0600.
  int fd = ::mkstemp(path.data());
  if (fd < 0) return fail("the message could not be written");
  // A single write call: a short write counts as failure.
  bool written = ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
  written = (::close(fd) == 0) && written;
  int pid = written ? ProcessStarter::Start(program, {"-t"}, path) : -1;
  // -3 marks a program that was not started; the checks below read -1 as a timeout and -2 as the
  // end by a signal.
  int code = pid > 0 ? ProcessStarter::Wait(pid, 60000) : -3;
  ::unlink(path.c_str());
  if (!written) return fail("the message could not be written");
  if (code == 0) return true;
  if (code == -3) return fail(program + " could not be started");
  if (code == -1) return fail(program + " did not end within 60 seconds");
  if (code == -2) return fail(program + " was ended by a signal");
  return fail(program + " ended with exit code " + std::to_string(code));
}

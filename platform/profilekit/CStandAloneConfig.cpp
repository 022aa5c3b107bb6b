/*
 * Keeps the console's remote-client settings in the registry store and appends time-stamped lines
 * to a debug log. The constructor fills in the first-run values. The read method replaces them
 * from the store, and the write method stores them back. Both pass the server text through
 * SetServerToConnect, so the fixed buffer stays zero-terminated and never ends inside a character.
 * WriteDebugLog builds one line, takes the cached path from DebugLogPath and appends the line
 * while holding logMutex_, which also guards that path.
 */
#include "CStandAloneConfig.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "CEnv.h"
#include "ErrorLogFolder.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "Utf8.h"

namespace {

constexpr const char* kDefaultServer = "localhost";
constexpr int32_t kDefaultPort = 8099;
constexpr const char* kServerValue = "ServerToConnect";
constexpr const char* kPortValue = "RemoteAccessPort";
constexpr const char* kFlagsValue = "ColumnFlags";


std::string TimeStamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second: 1234 ms since the epoch gives 234, printed as ".234"
  // with a trailing blank that parts the stamp from the text.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm t{};
  localtime_r(&seconds, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
  return text;
}

}  // namespace

CStandAloneConfig::CStandAloneConfig(CEnv* env) : env_(env) { SetFirstRunValues(); }

void CStandAloneConfig::SetFirstRunValues() {
  SetServerToConnect(kDefaultServer);
  RemoteAccessPort = kDefaultPort;
  for (bool& flag : ColumnFlags) flag = true;
}

void CStandAloneConfig::SetServerToConnect(const std::string& text) {
  // One byte less than the 260-byte field leaves room for the terminator. For example, 300 ASCII
  // bytes keep 259, but if byte 259 is the lead of a two-byte character, that character is dropped
  // and 258 remain.
  const std::string cut = Utf8Prefix(text, sizeof ServerToConnect - 1);
  std::memset(ServerToConnect, 0, sizeof ServerToConnect);
  std::memcpy(ServerToConnect, cut.data(), cut.size());
}

std::string CStandAloneConfig::RegistryKey() const {
  return "Software\\Movrani\\" + (env_ ? env_->AppName : std::string());
}

void CStandAloneConfig::ReadVantagioClientConfig() {
  const std::string key = RegistryKey();
  const auto hive = registry::Hive::CurrentUser;
  auto server = registry::GetString(hive, key, kServerValue);
  auto port = registry::GetDWord(hive, key, kPortValue);
  auto flags = registry::GetBinary(hive, key, kFlagsValue);

  SetServerToConnect(server ? *server : kDefaultServer);
  RemoteAccessPort = port ? static_cast<int32_t>(*port) : kDefaultPort;
  // Only a blob of exactly ColumnCount (27) bytes is used, and each nonzero byte counts as set.
  // Any other length, or no value, sets every flag.
  if (flags && flags->size() == static_cast<size_t>(ColumnCount)) {
    for (int k = 0; k < ColumnCount; ++k) ColumnFlags[k] = (*flags)[static_cast<size_t>(k)] != 0;
  } else {
    for (bool& flag : ColumnFlags) flag = true;
  }
}

void CStandAloneConfig::WriteVantagioClientConfig() {
  const std::string key = RegistryKey();
  const auto hive = registry::Hive::CurrentUser;
  // The field as the console left it, cut and terminated the same way.
  SetServerToConnect(std::string(ServerToConnect, strnlen(ServerToConnect, sizeof ServerToConnect)));
  std::vector<uint8_t> flags(static_cast<size_t>(ColumnCount));
  for (int k = 0; k < ColumnCount; ++k) flags[static_cast<size_t>(k)] = ColumnFlags[k] ? 1 : 0;
  try {
    registry::SetString(hive, key, kServerValue, ServerToConnect);
    registry::SetDWord(hive, key, kPortValue, static_cast<uint32_t>(RemoteAccessPort));
    registry::SetBinary(hive, key, kFlagsValue, flags);
  } catch (const registry::HiveDamagedError& e) {
    // The damaged file stays for the user, who was told at start; the close goes on.
    WriteDebugLog("CStandAloneConfig::WriteVantagioClientConfig: the settings were not saved. Message = " +
                  e.Message());
  }
}

std::string CStandAloneConfig::DebugLogPath() {
  std::lock_guard<std::mutex> lock(logMutex_);
  if (logPath_.empty()) logPath_ = ChooseErrorLogFolder(env_) + "/" + DebugLogFileName;
  return logPath_;
}

void CStandAloneConfig::WriteDebugLog(const std::string& text) {
  std::string line = TimeStamp() + text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';  // one call, one line
  }
  line += '\n';
  // The path is fetched before this method takes logMutex_. DebugLogPath locks the same
  // non-recursive mutex, so calling it with the lock held would deadlock.
  std::string path = DebugLogPath();
  std::lock_guard<std::mutex> lock(logMutex_);
  // O_APPEND with one write per line keeps lines whole even beside another process.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    // A write that returns zero or an error ends the loop, and the rest of the line is dropped.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

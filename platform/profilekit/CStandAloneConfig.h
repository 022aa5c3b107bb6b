// The console's remote-client settings and its debug log.
//
// Settings: ServerToConnect, RemoteAccessPort and ColumnFlags are read and written
// directly by the console and kept in the registry store under HKEY_CURRENT_USER
// "Software\Movrani\<AppName>" as the values "ServerToConnect" (string),
// "RemoteAccessPort" (DWORD, the signed value's bits) and "ColumnFlags" (binary,
// one byte per flag). Before anything was stored: "localhost", 8099, all flags set.
//
// Debug log: WriteDebugLog appends "YYYY-MM-DD HH:MM:SS.mmm " + text as one line to
// "Statdesk-debug.log" in the error-log folder (ChooseErrorLogFolder, the same folder
// the crash reporter collects "*.log" files from). Lines are written whole and flushed
// one by one (line breaks inside the text become blanks); the call is safe from
// several threads at once. A log that cannot be
// written loses the line quietly: logging never makes the caller fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CEnv;

// The three settings as one plain record, contiguous in this order.
struct CVantagioClientSettings {
  static constexpr int ColumnCount = 27;

  char ServerToConnect[260];     // zero-terminated, at most 259 bytes of text
  int32_t RemoteAccessPort;
  bool ColumnFlags[ColumnCount]; // flag k for column-chooser item k
};
static_assert(offsetof(CVantagioClientSettings, ServerToConnect) == 0);
static_assert(offsetof(CVantagioClientSettings, RemoteAccessPort) == 260);
static_assert(offsetof(CVantagioClientSettings, ColumnFlags) == 264);
static_assert(sizeof(bool) == 1, "ColumnFlags are one-byte booleans");

class CStandAloneConfig : public CVantagioClientSettings {
 public:
  // Fills the fields with the first-run values; reads nothing yet.
  explicit CStandAloneConfig(CEnv* env);
  virtual ~CStandAloneConfig() = default;

  // Loads the three fields from the store; a value never stored (or stored in a form
  // that does not fit its field) gets its first-run value. Raises Exception when the
  // store cannot be read.
  void ReadVantagioClientConfig();
  // Stores the three fields. Raises Exception when the store cannot be written; a
  // damaged settings file (a folder at its path, one that cannot be moved aside) is
  // left as it is and the settings are not stored: a debug-log line says so.
  void WriteVantagioClientConfig();
  // Sets ServerToConnect to the text cut to 259 bytes on a character boundary (a UTF-8
  // sequence is never split), zero-filled behind it. Reading and writing cut the same way.
  void SetServerToConnect(const std::string& text);
  // Appends one time-stamped line to the debug log.
  void WriteDebugLog(const std::string& text);

  // The store key ("Software\Movrani\" + AppName) and the log file's path.
  std::string RegistryKey() const;
  std::string DebugLogPath();

  static constexpr const char* DebugLogFileName = "Statdesk-debug.log";

 private:
  void SetFirstRunValues();

  CEnv* env_;
  std::mutex logMutex_;
  std::string logPath_;  // chosen at the first log line, then kept
};

// The environment object: one per program (AppEnv), filled by its constructor.
// Callers read the fields directly. Folders carry no trailing separator.
//
// Where the values come from on this platform:
//   AppName          the name passed to the constructor
//   SoftwareName     "Tallivex"
//   Version          the product version, "1.0.0"; VersionText "1.0.0 (build date)"
//   ModuleName       the executable's file name; ProgramFolder its folder; FileSize its size
//   TempFolder       PrivateTempFolder() below (the constructor raises when it is unsafe)
//   ShellFolder      after GetShellFolders: $XDG_DATA_HOME, by default ~/.local/share
//   SupportToolFolder the string "InstallFolder" of the support tool's key
//                    Software\Movrani\Software\PRODUCTS\Movra Quillon (user's hive
//                    first, then machine's), else ProgramFolder
//   ExportFolder     $XDG_DOCUMENTS_DIR or the XDG documents folder when it exists, else HOME
//   SystemUpTime     /proc/uptime; ProgramUpTime the process's age from /proc/self/stat;
//                    both as at construction, and anew at every MeasureUpTimes
//   InstallTime      the string "InstallTime" ("YYYY-MM-DD HH:MM:SS", local time) of
//                    Software\Movrani\Tallivex (user's hive, then machine's), else the
//                    executable's modification time
//   UserLanguageId, LocaleTexts  the user's locale (LC_ALL, LC_MESSAGES, LANG) through
//                    LocaleTable; SystemLanguageId the system's locale
//   LogLocationMode  0
// The process id of WriteModulePID is the DWORD "ModulePID" of Software\Movrani\<AppName>
// in the user's hive; ClearModulePID removes it, in one locked change, unless it names another
// running process.
// Neither raises: when the registry cannot be written the record is simply missing.
// GetTimeStamp writes "YYYYMMDD-HHMMSS" (local time) whatever the format. File patterns
// are shell patterns ("*.log"), matched ignoring case; GetFilesList adds the full paths of
// the matching regular files, sorted by name, to the list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "CDynamicStringsArray.h"
#include "SystemTime.h"

struct UpTime {
  uint16_t Hours = 0;
  uint16_t Minutes = 0;
  uint16_t Seconds = 0;
};

class CEnv {
 public:
  // name: the application name; the flag and the pointer are kept for the callers'
  // sake and change nothing here.
  CEnv(const std::string& name, bool flag, void* reserved);
  virtual ~CEnv();

  // texts
  std::string AppName;
  std::string VersionText;
  std::string Version;
  std::string SoftwareName;
  std::string ModuleName;
  std::string ProgramFolder;
  std::string TempFolder;
  std::string ShellFolder;  // filled by GetShellFolders
  std::string SupportToolFolder;
  std::string ExportFolder;
  std::array<std::string, 14> LocaleTexts;  // one per LOCALE_ constant, see CEnv.cpp

  // numbers
  uint8_t LogLocationMode = 0;
  uint32_t FileSize = 0;
  uint16_t UserLanguageId = 0;
  uint16_t SystemLanguageId = 0;
  UpTime ProgramUpTime;
  UpTime SystemUpTime;
  // When the program started, in seconds of system up time (the reporter of a crashed
  // program sets the crashed program's start here).
  double StartedAt = 0;
  SYSTEMTIME InstallTime;

  void GetShellFolders();
  // The folder GetShellFolders puts into ShellFolder.
  static std::string ShellFolderPath();
  // Sets SystemUpTime and ProgramUpTime to what they are now.
  void MeasureUpTimes();
  // The system's up time now, in seconds; this process's start on the same scale.
  static double SystemSeconds();
  static double ProcessStartSeconds();
  void WriteModulePID(uint32_t pid);
  void ClearModulePID();

  // buffer of at least 20 bytes; format "MY"
  static void GetTimeStamp(char* buffer, const char* format);
  static bool CreateDirectoryTree(const std::string& path);
  static void GetFilesList(const std::string& folder, const std::string& pattern, CDynamicStringsArray* list);
  static void DeleteFiles(const std::string& folder, const std::string& pattern);
  static uint32_t _GetFileSize(const std::string& path);
  // The install time of the program at path: the registry's "InstallTime" (above), else
  // the file's modification time; zero when neither is there.
  static SYSTEMTIME InstallTimeOf(const std::string& path);
  // UTF-8 to UTF-16, zero-terminated; wideSize counts char16_t units.
  static void ANSI2Unicode(const char* text, char16_t* wide, size_t wideSize);

  // The private per-user temporary folder ($XDG_CACHE_HOME/Movrani/Temp, by default
  // ~/.cache/Movrani/Temp): created with mode 0700 where missing, mode narrowed to 0700,
  // and refused (Exception) when it is not a real folder of this user.
  static std::string PrivateTempFolder();
};

// Hands the environment to the crash-report stand-in.
void InitEurekaLogInSharedcoreDLL(CEnv* env);

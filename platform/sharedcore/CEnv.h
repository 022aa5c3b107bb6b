// The environment object: one per program (AppEnv), filled by its constructor.
// Callers read the fields directly. Folders carry no trailing separator.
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
  SYSTEMTIME InstallTime;

  void GetShellFolders();
  void WriteModulePID(uint32_t pid);
  void ClearModulePID();

  // buffer of at least 20 bytes; format "MY"
  static void GetTimeStamp(char* buffer, const char* format);
  static bool CreateDirectoryTree(const std::string& path);
  static void GetFilesList(const std::string& folder, const std::string& pattern, CDynamicStringsArray* list);
  static void DeleteFiles(const std::string& folder, const std::string& pattern);
  static uint32_t _GetFileSize(const std::string& path);
  // UTF-8 to UTF-16, zero-terminated; wideSize counts char16_t units.
  static void ANSI2Unicode(const char* text, char16_t* wide, size_t wideSize);
};

// Hands the environment to the crash-report stand-in.
void InitEurekaLogInSharedcoreDLL(CEnv* env);

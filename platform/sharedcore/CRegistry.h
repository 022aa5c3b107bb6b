// Registry access with a root key and text values, over the registry store.
//
//   CRegistry reg(nullptr);
//   reg.SetRoot(HKEY_CURRENT_USER);
//   reg.SetString("Software\\Movrani\\X", "cmdLine", text);
//
// Key paths are relative to the root and use backslashes. The calls do not raise: a
// failure (unknown root, damaged or unwritable hive) returns false and its message is kept
// in LastError(). The default root is HKEY_CURRENT_USER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HKEY__;
typedef HKEY__* HKEY;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

class CRegistry {
 public:
  // key: a key opened at construction, kept for the calls that pass an empty key; may be null.
  explicit CRegistry(const char* key = nullptr);
  virtual ~CRegistry();

  void SetRoot(HKEY root);
  HKEY Root() const { return root_; }

  bool SetString(const std::string& key, const std::string& name, const std::string& text);
  // Copies the value into buffer (size bytes, terminator included); a longer value is cut
  // and terminated. True when the value was found. On false the buffer is left unchanged.
  bool GetString(const std::string& key, const std::string& name, char* buffer, size_t size);
  bool GetString(const std::string& key, const std::string& name, std::string* text);
  bool SetDWord(const std::string& key, const std::string& name, uint32_t value);
  bool GetDWord(const std::string& key, const std::string& name, uint32_t* value);
  // True when the value existed and was deleted.
  bool DeleteValue(const std::string& key, const std::string& name);

  const std::string& LastError() const { return lastError_; }

 private:
  std::string KeyOf(const std::string& key) const;

  HKEY root_ = HKEY_CURRENT_USER;
  std::string defaultKey_;
  std::string lastError_;
};

/*
 * Maps the root key onto a store hive, turns an empty key path into the one given at construction,
 * and hands each read, write or delete to the registry store. The store's exceptions become false,
 * with their message kept in lastError_. Each call checks the root itself, so SetRoot may be
 * called at any time.
 */
#include "CRegistry.h"

#include "Exception.h"
#include "RegistryStore.h"
#include "StringUtils.h"

namespace {

// Only the two roots defined in the header map to a hive; any other handle makes every call fail
// with "Unknown registry root".
bool HiveOf(HKEY root, registry::Hive* hive) {
  if (root == HKEY_CURRENT_USER) {
    *hive = registry::Hive::CurrentUser;
    return true;
  }
  if (root == HKEY_LOCAL_MACHINE) {
    *hive = registry::Hive::LocalMachine;
    return true;
  }
  return false;
}

}  // namespace

CRegistry::CRegistry(const char* key) : defaultKey_(key ? key : "") {}

CRegistry::~CRegistry() = default;

void CRegistry::SetRoot(HKEY root) { root_ = root; }

// An empty key path means the default key, which is itself empty when the constructor got null.
std::string CRegistry::KeyOf(const std::string& key) const { return key.empty() ? defaultKey_ : key; }

bool CRegistry::SetString(const std::string& key, const std::string& name, const std::string& text) {
  registry::Hive hive;
  if (!HiveOf(root_, &hive)) {
    lastError_ = "Unknown registry root";
    return false;
  }
  try {
    registry::SetString(hive, KeyOf(key), name, text);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool CRegistry::GetString(const std::string& key, const std::string& name, std::string* text) {
  registry::Hive hive;
  if (!HiveOf(root_, &hive)) {
    lastError_ = "Unknown registry root";
    return false;
  }
  try {
    auto v = registry::GetString(hive, KeyOf(key), name);
    // A missing value returns false without touching lastError_, which still holds any earlier
    // failure's message.
    if (!v) return false;
    *text = *v;
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool CRegistry::GetString(const std::string& key, const std::string& name, char* buffer, size_t size) {
  std::string text;
  // The value is fetched into a string first, so on any failure buffer keeps its contents.
  if (!buffer || size == 0 || !GetString(key, name, &text)) return false;
  SAFECPY(buffer, text.c_str(), size);
  return true;
}

bool CRegistry::SetDWord(const std::string& key, const std::string& name, uint32_t value) {
  registry::Hive hive;
  if (!HiveOf(root_, &hive)) {
    lastError_ = "Unknown registry root";
    return false;
  }
  try {
    registry::SetDWord(hive, KeyOf(key), name, value);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool CRegistry::GetDWord(const std::string& key, const std::string& name, uint32_t* value) {
  registry::Hive hive;
  if (!HiveOf(root_, &hive)) {
    lastError_ = "Unknown registry root";
    return false;
  }
  try {
    auto v = registry::GetDWord(hive, KeyOf(key), name);
    if (!v) return false;
    *value = *v;
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool CRegistry::DeleteValue(const std::string& key, const std::string& name) {
  registry::Hive hive;
  if (!HiveOf(root_, &hive)) {
    lastError_ = "Unknown registry root";
    return false;
  }
  try {
    return registry::DeleteValue(hive, KeyOf(key), name);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

/*
 * Picks the interface language at start-up. InitLocalizer points the localizer at its folder,
 * clears leftover .lng files there with DeleteFilesByMask, and loads the language folder.
 * LoadStoredLanguage then applies the stored registry choice or falls back to
 * SelectLanguageByLocale, which reads the locale through GetUserLocaleString. Every C string lives
 * in a 260-byte buffer, with a length check before each copy.
 */
#include "LanguageSelection.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstring>

#include "CEnv.h"
#include "CRegistry.h"
#include "LocaleTable.h"
#include "StringUtils.h"
#include "TKLocalizerOnFly.h"
#include "WirepostGlobals.h"

namespace {

// Size of every path and text buffer here, including GetUserLocaleString's output.
constexpr size_t kPathBuffer = 260;

}  // namespace

void InitLocalizer(const std::string& languageFolder, const std::string& localizerFolder) {
  LocalizerOnFly.SetDLLDir(localizerFolder);
  DeleteFilesByMask(localizerFolder, "*.lng");
  LocalizerOnFly.Init(languageFolder);
  LoadStoredLanguage();
}

int DeleteFilesByMask(const std::string& folder, const std::string& mask) {
  char dir[kPathBuffer];
  char base[kPathBuffer];
  char path[kPathBuffer];
  if (folder.empty() || folder.size() >= kPathBuffer) return -1;
  SAFECPY(dir, folder.c_str(), sizeof dir);
  size_t length = SAFESTRLEN(dir, sizeof dir);
  // Drops one trailing slash except from the root: "/tmp/loc/" becomes "/tmp/loc" and gives base
  // "/tmp/loc/", while "/" stays "/" so base is not "//".
  if (length > 1 && dir[length - 1] == '/') dir[--length] = '\0';
  if (length + 1 + mask.size() >= kPathBuffer) return -1;
  SAFECPY(base, dir, sizeof base);
  if (length > 1 || dir[0] != '/') SAFECAT(base, "/", sizeof base);

  DIR* search = opendir(dir);
  if (!search) return -1;
  // Turns 0 on the first match, even when that name is too long to delete.
  int found = -1;
  while (dirent* entry = readdir(search)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (fnmatch(mask.c_str(), name, FNM_CASEFOLD) != 0) continue;
    found = 0;
    if (SAFESTRLEN(base, sizeof base) + std::strlen(name) >= kPathBuffer) continue;
    SAFECPY(path, base, sizeof path);
    SAFECAT(path, name, sizeof path);
    // Emptied first, so that what cannot be deleted at least holds nothing; a link is
    // not followed, and a folder fails both steps.
    int fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) close(fd);
    unlink(path);
  }
  closedir(search);
  return found;
}

std::string LoadStoredLanguage() {
  const std::string key = "Software\\Movrani\\" + AppEnv->AppName;
  CRegistry registry(nullptr);
  registry.SetRoot(HKEY_CURRENT_USER);
  char buffer[kPathBuffer] = {};
  // No stored value means the locale decides and "" is returned.
  if (!registry.GetString(key, "LanguageFile", buffer, sizeof buffer)) {
    SelectLanguageByLocale();
    return "";
  }
  // ".lng" anywhere in the value counts, not only at its end.
  if (std::strstr(buffer, ".lng")) {
    LocalizerOnFly.SwitchToFile(buffer);
    // Cleared so that a missing LocalizedName returns "".
    buffer[0] = '\0';
    registry.GetString(key, "LocalizedName", buffer, sizeof buffer);
    return buffer;
  }
  registry.DeleteValue(key, "LanguageFile");
  SelectLanguageByLocale();
  // Returns the value just deleted, still held in buffer.
  return buffer;
}

void SelectLanguageByLocale() {
  char englishName[kPathBuffer];
  GetUserLocaleString(LOCALE_SENGLANGUAGE, englishName);
  const TLFInfoList& languages = LocalizerOnFly.Languages();
  bool matched = false;
  // Stops at the first entry whose English name equals the locale's, compared case-sensitively.
  for (int i = 0; i < languages.Count() && !matched; ++i) {
    matched = std::strcmp(languages[i].EnglishName.c_str(), englishName) == 0;
  }
  if (matched)
    LocalizerOnFly.SwitchTo(LocaleTable::User().lcid);
  else
    LocalizerOnFly.SwitchToExt("NTV");
}

void GetUserLocaleString(uint32_t type, char* output) {
  output[0] = '\0';
  std::string text = LocaleTable::Text(LocaleTable::User(), type);
  // Empty text leaves output as the empty string set above.
  if (!text.empty()) SAFECPY(output, text.c_str(), kPathBuffer);
}

// The language chosen at start-up: the localizer is told its folders, the language
// files left in its folder by an earlier run are cleared, the stored choice of
// HKEY_CURRENT_USER\Software\Movrani\<AppName> ("LanguageFile", "LocalizedName"; read,
// never written) is applied, then the user's locale decides.
//
// All paths are kept within 260-byte buffers; a folder or path that does not fit is
// refused (DeleteFilesByMask returns -1 and touches nothing, a longer match is passed
// over). An empty folder is refused the same way.
#pragma once

#include <cstdint>
#include <string>

// Sets the localizer folder, clears "*.lng" there, reads the language folder, applies
// the stored language.
void InitLocalizer(const std::string& languageFolder, const std::string& localizerFolder);

// Empties, then deletes each entry of folder matching mask (case-insensitive); a
// trailing "/" of folder is dropped. -1 when nothing matches or the folder cannot be
// searched, else 0. Entries that cannot be emptied or deleted stay; folders are left
// alone, and a symbolic link is removed without emptying what it points to.
int DeleteFilesByMask(const std::string& folder, const std::string& mask);

// Switches to the stored language file when "LanguageFile" names one (contains
// ".lng") and returns "LocalizedName"; a stored value without ".lng" is deleted. Else
// the locale decides (SelectLanguageByLocale) and the value read (or "") is returned.
std::string LoadStoredLanguage();

// The language whose English name equals the user's locale's (case-sensitive), by the
// user's locale identifier; else the built-in language.
void SelectLanguageByLocale();

// The user's locale text of that LOCALE_ type into output (at least 260 bytes); empty
// when it cannot be read.
void GetUserLocaleString(uint32_t type, char* output);

// A table from POSIX locale names to Windows locale ids (LCIDs) and the LOCALE_ texts
// that the environment reports.
//
// The table holds the common locales of Europe, the Americas and Asia (see
// LocaleTable.cpp); LOCALE_SCOUNTRY is the English country name, like on an English
// system. Find takes "de_DE.UTF-8", "de_DE@euro", "de_DE" or "de" (the first entry of that
// language); "C", "POSIX", empty or unknown names give English (United States), 0x0409.
// The user's locale is read from LC_ALL, LC_MESSAGES, then LANG; the system's from
// LANG in /etc/default/locale or /etc/locale.conf (English (United States) when unset).
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct LocaleEntry {
  const char* posix;          // "de_DE"
  uint16_t lcid;              // 0x0407
  const char* language;       // LOCALE_SLANGUAGE, "German (Germany)"
  const char* engLanguage;    // LOCALE_SENGLANGUAGE, "German"
  const char* abbrevLang;     // LOCALE_SABBREVLANGNAME, "DEU"
  const char* nativeLang;     // LOCALE_SNATIVELANGNAME, "Deutsch"
  const char* countryCode;    // LOCALE_ICOUNTRY, "49"
  const char* engCountry;     // LOCALE_SENGCOUNTRY (also LOCALE_SCOUNTRY), "Germany"
  const char* abbrevCountry;  // LOCALE_SABBREVCTRYNAME, "DEU"
  const char* nativeCountry;  // LOCALE_SNATIVECTRYNAME, "Deutschland"
  const char* ansiCodePage;   // LOCALE_IDEFAULTANSICODEPAGE, "1252" ("0": Unicode only)
  const char* oemCodePage;    // LOCALE_IDEFAULTCODEPAGE, "850" ("1": Unicode only)
  const char* sortName;       // LOCALE_SSORTNAME, "Default"
};

// Windows' LCTYPE numbers of the fourteen texts, in the order of CEnv::LocaleTexts.
enum : uint32_t {
  LOCALE_ILANGUAGE = 0x0001,
  LOCALE_SLANGUAGE = 0x0002,
  LOCALE_SENGLANGUAGE = 0x1001,
  LOCALE_SABBREVLANGNAME = 0x0003,
  LOCALE_SNATIVELANGNAME = 0x0004,
  LOCALE_SSORTNAME = 0x1013,
  LOCALE_ICOUNTRY = 0x0005,
  LOCALE_SCOUNTRY = 0x0006,
  LOCALE_SENGCOUNTRY = 0x1002,
  LOCALE_SABBREVCTRYNAME = 0x0007,
  LOCALE_SNATIVECTRYNAME = 0x0008,
  LOCALE_IDEFAULTLANGUAGE = 0x0009,
  LOCALE_IDEFAULTCOUNTRY = 0x000A,
  LOCALE_IDEFAULTANSICODEPAGE = 0x1004,
};
// Not one of the fourteen: the OEM (DOS) code page, which the messenger sends in.
constexpr uint32_t LOCALE_IDEFAULTCODEPAGE = 0x000B;

class LocaleTable {
 public:
  static const LocaleEntry& Find(const std::string& posixLocale);
  // The user's and the system's locale names as set on this machine ("" when unset).
  static std::string UserLocaleName();
  static std::string SystemLocaleName();
  static const LocaleEntry& User() { return Find(UserLocaleName()); }
  static const LocaleEntry& System() { return Find(SystemLocaleName()); }

  // The text of one LOCALE_ constant (the fourteen and LOCALE_IDEFAULTCODEPAGE); ""
  // for any other.
  static std::string Text(const LocaleEntry& entry, uint32_t lctype);
  // The fourteen texts in the order of the enum above.
  static std::array<std::string, 14> Texts(const LocaleEntry& entry);
  static const std::array<uint32_t, 14>& TextTypes();

  // Number of entries in the table.
  static size_t Size();
  static const LocaleEntry& At(size_t index);
};

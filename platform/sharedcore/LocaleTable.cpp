#include "LocaleTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The first entry is the fallback.
const LocaleEntry kLocales[] = {
    {"en_US", 0x0409, "English (United States)", "English", "ENU", "English", "1", "United States", "USA", "United States", "1252"},
    {"de_DE", 0x0407, "German (Germany)", "German", "DEU", "Deutsch", "49", "Germany", "DEU", "Deutschland", "1252"},
};

std::string LocaleFromFile(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    if (line.compare(b, 5, "LANG=") != 0) continue;
    std::string v = line.substr(b + 5);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

}  // namespace

size_t LocaleTable::Size() { return sizeof kLocales / sizeof kLocales[0]; }

const LocaleEntry& LocaleTable::At(size_t index) { return kLocales[index]; }

const LocaleEntry& LocaleTable::Find(const std::string& posixLocale) {
  // Strip ".codeset" and "@modifier".
  std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return kLocales[0];
  std::string lang = name.substr(0, name.find('_'));
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string region;
  if (size_t u = name.find('_'); u != std::string::npos) {
    region = name.substr(u + 1);
    for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string full = lang + "_" + region;
  for (const LocaleEntry& e : kLocales)
    if (full == e.posix) return e;
  for (const LocaleEntry& e : kLocales) {
    std::string p = e.posix;
    if (p.substr(0, p.find('_')) == lang) return e;
  }
  return kLocales[0];
}

std::string LocaleTable::UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

std::string LocaleTable::SystemLocaleName() {
  std::string v = LocaleFromFile("/etc/default/locale");
  if (v.empty()) v = LocaleFromFile("/etc/locale.conf");
  return v;
}

const std::array<uint32_t, 14>& LocaleTable::TextTypes() {
  static const std::array<uint32_t, 14> types = {
      LOCALE_ILANGUAGE,       LOCALE_SLANGUAGE,       LOCALE_SENGLANGUAGE,     LOCALE_SABBREVLANGNAME,
      LOCALE_SNATIVELANGNAME, LOCALE_SSORTNAME,       LOCALE_ICOUNTRY,         LOCALE_SCOUNTRY,
      LOCALE_SENGCOUNTRY,     LOCALE_SABBREVCTRYNAME, LOCALE_SNATIVECTRYNAME,  LOCALE_IDEFAULTLANGUAGE,
      LOCALE_IDEFAULTCOUNTRY, LOCALE_IDEFAULTANSICODEPAGE};
  return types;
}

std::string LocaleTable::Text(const LocaleEntry& e, uint32_t lctype) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", e.lcid);
  switch (lctype) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return hex;
    case LOCALE_SLANGUAGE: return e.language;
    case LOCALE_SENGLANGUAGE: return e.engLanguage;
    case LOCALE_SABBREVLANGNAME: return e.abbrevLang;
    case LOCALE_SNATIVELANGNAME: return e.nativeLang;
    case LOCALE_SSORTNAME: return "Default";
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: return e.countryCode;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return e.engCountry;
    case LOCALE_SABBREVCTRYNAME: return e.abbrevCountry;
    case LOCALE_SNATIVECTRYNAME: return e.nativeCountry;
    case LOCALE_IDEFAULTANSICODEPAGE: return e.ansiCodePage;
    default: return "";
  }
}

std::array<std::string, 14> LocaleTable::Texts(const LocaleEntry& entry) {
  std::array<std::string, 14> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = Text(entry, TextTypes()[i]);
  return out;
}

/*
 * Maps POSIX locale names onto a fixed table of locale entries and serves their texts by LOCALE_*
 * type. Find reduces a name to language and region, then looks for an exact entry, then the first
 * entry of that language, then the table's first entry. UserLocaleName and SystemLocaleName read
 * the names from the environment and from system files. Text and Texts turn an entry into the
 * strings asked for, with Texts following the order TextTypes gives.
 */
#include "LocaleTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// The first entry is the fallback.
const LocaleEntry kLocales[] = {
    {"en_US", 0x0409, "English (United States)", "English", "ENU", "English", "1", "United States", "USA", "United States", "1252", "437", "Default"},
    {"en_GB", 0x0809, "English (United Kingdom)", "English", "ENG", "English", "44", "United Kingdom", "GBR", "United Kingdom", "1252", "850", "Default"},
    {"en_CA", 0x1009, "English (Canada)", "English", "ENC", "English", "2", "Canada", "CAN", "Canada", "1252", "850", "Default"},
    {"en_AU", 0x0c09, "English (Australia)", "English", "ENA", "English", "61", "Australia", "AUS", "Australia", "1252", "850", "Default"},
    {"en_NZ", 0x1409, "English (New Zealand)", "English", "ENZ", "English", "64", "New Zealand", "NZL", "New Zealand", "1252", "850", "Default"},
    {"en_IE", 0x1809, "English (Ireland)", "English", "ENI", "English", "353", "Ireland", "IRL", "Ireland", "1252", "850", "Default"},
    {"en_ZA", 0x1c09, "English (South Africa)", "English", "ENS", "English", "27", "South Africa", "ZAF", "South Africa", "1252", "437", "Default"},
    {"en_IN", 0x4009, "English (India)", "English", "ENN", "English", "91", "India", "IND", "India", "1252", "437", "Default"},
    {"de_DE", 0x0407, "German (Germany)", "German", "DEU", "Deutsch", "49", "Germany", "DEU", "Deutschland", "1252", "850", "Dictionary"},
    {"de_AT", 0x0c07, "German (Austria)", "German", "DEA", "Deutsch", "43", "Austria", "AUT", "Österreich", "1252", "850", "Default"},
    {"de_CH", 0x0807, "German (Switzerland)", "German", "DES", "Deutsch", "41", "Switzerland", "CHE", "Schweiz", "1252", "850", "Default"},
    {"fr_FR", 0x040c, "French (France)", "French", "FRA", "français", "33", "France", "FRA", "France", "1252", "850", "Default"},
    {"fr_BE", 0x080c, "French (Belgium)", "French", "FRB", "français", "32", "Belgium", "BEL", "Belgique", "1252", "850", "Default"},
    {"fr_CA", 0x0c0c, "French (Canada)", "French", "FRC", "français", "2", "Canada", "CAN", "Canada", "1252", "850", "Default"},
    {"fr_CH", 0x100c, "French (Switzerland)", "French", "FRS", "français", "41", "Switzerland", "CHE", "Suisse", "1252", "850", "Default"},
    {"it_IT", 0x0410, "Italian (Italy)", "Italian", "ITA", "italiano", "39", "Italy", "ITA", "Italia", "1252", "850", "Default"},
    {"it_CH", 0x0810, "Italian (Switzerland)", "Italian", "ITS", "italiano", "41", "Switzerland", "CHE", "Svizzera", "1252", "850", "Default"},
    {"es_ES", 0x0c0a, "Spanish (Spain)", "Spanish", "ESN", "español", "34", "Spain", "ESP", "España", "1252", "850", "International Sort"},
    {"es_MX", 0x080a, "Spanish (Mexico)", "Spanish", "ESM", "español", "52", "Mexico", "MEX", "México", "1252", "850", "Default"},
    {"es_AR", 0x2c0a, "Spanish (Argentina)", "Spanish", "ESS", "español", "54", "Argentina", "ARG", "Argentina", "1252", "850", "Default"},
    {"pt_PT", 0x0816, "Portuguese (Portugal)", "Portuguese", "PTG", "português", "351", "Portugal", "PRT", "Portugal", "1252", "850", "Default"},
    {"pt_BR", 0x0416, "Portuguese (Brazil)", "Portuguese", "PTB", "português", "55", "Brazil", "BRA", "Brasil", "1252", "850", "Default"},
    {"nl_NL", 0x0413, "Dutch (Netherlands)", "Dutch", "NLD", "Nederlands", "31", "Netherlands", "NLD", "Nederland", "1252", "850", "Default"},
    {"nl_BE", 0x0813, "Dutch (Belgium)", "Dutch", "NLB", "Nederlands", "32", "Belgium", "BEL", "België", "1252", "850", "Default"},
    {"sv_SE", 0x041d, "Swedish (Sweden)", "Swedish", "SVE", "svenska", "46", "Sweden", "SWE", "Sverige", "1252", "850", "Default"},
    {"da_DK", 0x0406, "Danish (Denmark)", "Danish", "DAN", "dansk", "45", "Denmark", "DNK", "Danmark", "1252", "850", "Default"},
    {"nb_NO", 0x0414, "Norwegian, Bokmål (Norway)", "Norwegian", "NOR", "norsk", "47", "Norway", "NOR", "Norge", "1252", "850", "Default"},
    {"no_NO", 0x0414, "Norwegian, Bokmål (Norway)", "Norwegian", "NOR", "norsk", "47", "Norway", "NOR", "Norge", "1252", "850", "Default"},
    {"nn_NO", 0x0814, "Norwegian, Nynorsk (Norway)", "Norwegian (Nynorsk)", "NON", "norsk (nynorsk)", "47", "Norway", "NOR", "Noreg", "1252", "850", "Default"},
    {"fi_FI", 0x040b, "Finnish (Finland)", "Finnish", "FIN", "suomi", "358", "Finland", "FIN", "Suomi", "1252", "850", "Default"},
    {"is_IS", 0x040f, "Icelandic (Iceland)", "Icelandic", "ISL", "íslenska", "354", "Iceland", "ISL", "Ísland", "1252", "850", "Default"},
    {"ca_ES", 0x0403, "Catalan (Spain)", "Catalan", "CAT", "català", "34", "Spain", "ESP", "Espanya", "1252", "850", "Default"},
    {"pl_PL", 0x0415, "Polish (Poland)", "Polish", "PLK", "polski", "48", "Poland", "POL", "Polska", "1250", "852", "Default"},
    {"cs_CZ", 0x0405, "Czech (Czech Republic)", "Czech", "CSY", "čeština", "420", "Czech Republic", "CZE", "Česká republika", "1250", "852", "Default"},
    {"sk_SK", 0x041b, "Slovak (Slovakia)", "Slovak", "SKY", "slovenčina", "421", "Slovakia", "SVK", "Slovensko", "1250", "852", "Default"},
    {"hu_HU", 0x040e, "Hungarian (Hungary)", "Hungarian", "HUN", "magyar", "36", "Hungary", "HUN", "Magyarország", "1250", "852", "Default"},
    {"ro_RO", 0x0418, "Romanian (Romania)", "Romanian", "ROM", "română", "40", "Romania", "ROM", "România", "1250", "852", "Default"},
    {"hr_HR", 0x041a, "Croatian (Croatia)", "Croatian", "HRV", "hrvatski", "385", "Croatia", "HRV", "Hrvatska", "1250", "852", "Default"},
    {"sl_SI", 0x0424, "Slovenian (Slovenia)", "Slovenian", "SLV", "slovenski", "386", "Slovenia", "SVN", "Slovenija", "1250", "852", "Default"},
    {"sr_RS", 0x281a, "Serbian (Cyrillic, Serbia)", "Serbian", "SRO", "српски", "381", "Serbia", "SRB", "Србија", "1251", "855", "Default"},
    {"bg_BG", 0x0402, "Bulgarian (Bulgaria)", "Bulgarian", "BGR", "български", "359", "Bulgaria", "BGR", "България", "1251", "866", "Default"},
    {"ru_RU", 0x0419, "Russian (Russia)", "Russian", "RUS", "русский", "7", "Russia", "RUS", "Россия", "1251", "866", "Default"},
    {"uk_UA", 0x0422, "Ukrainian (Ukraine)", "Ukrainian", "UKR", "українська", "380", "Ukraine", "UKR", "Україна", "1251", "866", "Default"},
    {"et_EE", 0x0425, "Estonian (Estonia)", "Estonian", "ETI", "eesti", "372", "Estonia", "EST", "Eesti", "1257", "775", "Default"},
    {"lv_LV", 0x0426, "Latvian (Latvia)", "Latvian", "LVI", "latviešu", "371", "Latvia", "LVA", "Latvija", "1257", "775", "Default"},
    {"lt_LT", 0x0427, "Lithuanian (Lithuania)", "Lithuanian", "LTH", "lietuvių", "370", "Lithuania", "LTU", "Lietuva", "1257", "775", "Default"},
    {"el_GR", 0x0408, "Greek (Greece)", "Greek", "ELL", "Ελληνικά", "30", "Greece", "GRC", "Ελλάδα", "1253", "737", "Default"},
    {"tr_TR", 0x041f, "Turkish (Turkey)", "Turkish", "TRK", "Türkçe", "90", "Turkey", "TUR", "Türkiye", "1254", "857", "Default"},
    {"he_IL", 0x040d, "Hebrew (Israel)", "Hebrew", "HEB", "עברית", "972", "Israel", "ISR", "ישראל", "1255", "862", "Default"},
    {"ar_SA", 0x0401, "Arabic (Saudi Arabia)", "Arabic", "ARA", "العربية", "966", "Saudi Arabia", "SAU", "المملكة العربية السعودية", "1256", "720", "Default"},
    {"ar_EG", 0x0c01, "Arabic (Egypt)", "Arabic", "ARE", "العربية", "20", "Egypt", "EGY", "مصر", "1256", "720", "Default"},
    {"ja_JP", 0x0411, "Japanese (Japan)", "Japanese", "JPN", "日本語", "81", "Japan", "JPN", "日本", "932", "932", "Default"},
    {"zh_CN", 0x0804, "Chinese (Simplified, PRC)", "Chinese", "CHS", "中文(简体)", "86", "People's Republic of China", "CHN", "中华人民共和国", "936", "936", "Default"},
    {"zh_TW", 0x0404, "Chinese (Traditional, Taiwan)", "Chinese", "CHT", "中文(繁體)", "886", "Taiwan", "TWN", "台灣", "950", "950", "Default"},
    {"zh_HK", 0x0c04, "Chinese (Traditional, Hong Kong S.A.R.)", "Chinese", "ZHH", "中文(香港特別行政區)", "852", "Hong Kong S.A.R.", "HKG", "香港特別行政區", "950", "950", "Default"},
    {"ko_KR", 0x0412, "Korean (Korea)", "Korean", "KOR", "한국어", "82", "Korea", "KOR", "대한민국", "949", "949", "Default"},
    {"th_TH", 0x041e, "Thai (Thailand)", "Thai", "THA", "ไทย", "66", "Thailand", "THA", "ไทย", "874", "874", "Default"},
    {"vi_VN", 0x042a, "Vietnamese (Vietnam)", "Vietnamese", "VIT", "Tiếng Việt", "84", "Vietnam", "VNM", "Việt Nam", "1258", "1258", "Default"},
    {"id_ID", 0x0421, "Indonesian (Indonesia)", "Indonesian", "IND", "Bahasa Indonesia", "62", "Indonesia", "IDN", "Indonesia", "1252", "850", "Default"},
    {"ms_MY", 0x043e, "Malay (Malaysia)", "Malay", "MSL", "Bahasa Melayu", "60", "Malaysia", "MYS", "Malaysia", "1252", "850", "Default"},
    {"hi_IN", 0x0439, "Hindi (India)", "Hindi", "HIN", "हिंदी", "91", "India", "IND", "भारत", "0", "1", "Default"},
};

// Returns the value of the first LANG= line of the file, so LANG="en_GB.UTF-8" gives en_GB.UTF-8.
// Leading blanks are skipped, lines starting with # are ignored, trailing spaces and carriage
// returns are dropped, and one pair of matching quotes is removed. A missing file or no such line
// gives an empty string.
std::string LocaleFromFile(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    // The five characters must be exactly LANG=, so LANGUAGE= lines do not match.
    if (line.compare(b, 5, "LANG=") != 0) continue;
    std::string v = line.substr(b + 5);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
    // Quotes are removed only when both ends carry the same kind; a lone or mismatched quote stays
    // part of the value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

}  // namespace

// The count follows the table's initializer, so entries added there are counted without other
// changes.
size_t LocaleTable::Size() { return sizeof kLocales / sizeof kLocales[0]; }

// index must be below Size(); no check is made.
const LocaleEntry& LocaleTable::At(size_t index) { return kLocales[index]; }

// Example: "de_at.UTF-8@euro" becomes "de_at", then language "de" and region "AT", and matches
// de_AT exactly. "es_CL" has no entry and takes es_ES, the first Spanish entry; "xx_YY" falls to
// the first entry, en_US.
const LocaleEntry& LocaleTable::Find(const std::string& posixLocale) {
  // Strip ".codeset" and "@modifier".
  std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  // C, POSIX and an empty name all take the fallback entry.
  if (name.empty() || name == "C" || name == "POSIX") return kLocales[0];
  // Everything before the first underscore is the language; a name with no underscore is all
  // language.
  std::string lang = name.substr(0, name.find('_'));
  // The language is lowercased and the region uppercased, matching how the table spells its keys.
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string region;
  if (size_t u = name.find('_'); u != std::string::npos) {
    region = name.substr(u + 1);
    for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // A name without a region gives "pt_", which no entry matches, so "pt" goes on to the language
  // search and finds pt_PT.
  std::string full = lang + "_" + region;
  for (const LocaleEntry& e : kLocales)
    if (full == e.posix) return e;
  // The language search takes the first entry in table order, so the table's order decides which
  // country a bare or unknown-region language gets: "en_XX" gives en_US, "zh_SG" gives zh_CN.
  for (const LocaleEntry& e : kLocales) {
    std::string p = e.posix;
    if (p.substr(0, p.find('_')) == lang) return e;
  }
  // Reached only when no entry shares the language.
  return kLocales[0];
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG; a variable that is set but empty is passed
// over. With nothing set the result is empty, which the report shows as not set.
std::string LocaleTable::UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

std::string LocaleTable::SystemLocaleName() {
  // /etc/default/locale is read first; an empty or missing LANG there falls through to
  // /etc/locale.conf.
  std::string v = LocaleFromFile("/etc/default/locale");
  if (v.empty()) v = LocaleFromFile("/etc/locale.conf");
  return v;
}

const std::array<uint32_t, 14>& LocaleTable::TextTypes() {
  // Fourteen types, matching the array size; their order is the index order of Texts.
  static const std::array<uint32_t, 14> types = {
      LOCALE_ILANGUAGE,       LOCALE_SLANGUAGE,       LOCALE_SENGLANGUAGE,     LOCALE_SABBREVLANGNAME,
      LOCALE_SNATIVELANGNAME, LOCALE_SSORTNAME,       LOCALE_ICOUNTRY,         LOCALE_SCOUNTRY,
      LOCALE_SENGCOUNTRY,     LOCALE_SABBREVCTRYNAME, LOCALE_SNATIVECTRYNAME,  LOCALE_IDEFAULTLANGUAGE,
      LOCALE_IDEFAULTCOUNTRY, LOCALE_IDEFAULTANSICODEPAGE};
  return types;
}

// Returns the entry's text for one LOCALE_* type; the hex id is formatted first whatever the type.
std::string LocaleTable::Text(const LocaleEntry& e, uint32_t lctype) {
  char hex[8];
  // The id is written as at least four lowercase hex digits without a prefix: 0x0c09 gives "0c09".
  std::snprintf(hex, sizeof hex, "%04x", e.lcid);
  // Some types share a field: both language-id types give the hex id, both country-code types give
  // countryCode, and SCOUNTRY gives the English country name just as SENGCOUNTRY does.
  switch (lctype) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE: return hex;
    case LOCALE_SLANGUAGE: return e.language;
    case LOCALE_SENGLANGUAGE: return e.engLanguage;
    case LOCALE_SABBREVLANGNAME: return e.abbrevLang;
    case LOCALE_SNATIVELANGNAME: return e.nativeLang;
    case LOCALE_SSORTNAME: return e.sortName;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: return e.countryCode;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return e.engCountry;
    case LOCALE_SABBREVCTRYNAME: return e.abbrevCountry;
    case LOCALE_SNATIVECTRYNAME: return e.nativeCountry;
    case LOCALE_IDEFAULTANSICODEPAGE: return e.ansiCodePage;
    // LOCALE_IDEFAULTCODEPAGE is answered here but is not among TextTypes, so Texts never includes
    // the oemCodePage field.
    case LOCALE_IDEFAULTCODEPAGE: return e.oemCodePage;
    // Any type not listed gives an empty string.
    default: return "";
  }
}

// Builds all fourteen texts of one entry in a single call.
std::array<std::string, 14> LocaleTable::Texts(const LocaleEntry& entry) {
  std::array<std::string, 14> out;
  // out[i] answers TextTypes()[i], so out[0] is the hex id and out[13] the ANSI code page.
  for (size_t i = 0; i < out.size(); ++i) out[i] = Text(entry, TextTypes()[i]);
  return out;
}

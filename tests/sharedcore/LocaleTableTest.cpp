// The table from POSIX locales to Windows language ids and texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "CEnv.h"
#include "LocaleTable.h"

// One lookup: a locale string and the id and English language and country texts that Find must
// return for it.
struct LocaleCase {
  const char* posix;
  uint16_t lcid;
  const char* engLanguage;
  const char* engCountry;
};

// Quotes the locale so the empty-string case still shows up readably in the test name output.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << "\"" << c.posix << "\""; }

class LocaleLookupTest : public ::testing::TestWithParam<LocaleCase> {};

// Find returns a reference, so every input, even an unknown or empty one, must resolve to some
// table entry.
TEST_P(LocaleLookupTest, FindsTheWindowsLocale) {
  const LocaleCase& c = GetParam();
  const LocaleEntry& e = LocaleTable::Find(c.posix);
  EXPECT_EQ(e.lcid, c.lcid) << c.posix;
  EXPECT_STREQ(e.engLanguage, c.engLanguage);
  EXPECT_STREQ(e.engCountry, c.engCountry);
}

// The cases show that the codeset suffix and the @ modifier are ignored, that "utf8" and "UTF-8"
// are both accepted, and that a bare language code is enough.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleLookupTest,
    ::testing::Values(LocaleCase{"de_DE.UTF-8", 0x0407, "German", "Germany"},
                      LocaleCase{"de_AT.UTF-8", 0x0c07, "German", "Austria"},
                      LocaleCase{"de_DE@euro", 0x0407, "German", "Germany"},
                      LocaleCase{"fr_FR.utf8", 0x040c, "French", "France"},
                      LocaleCase{"en_GB.UTF-8", 0x0809, "English", "United Kingdom"},
                      LocaleCase{"ja_JP.eucJP", 0x0411, "Japanese", "Japan"},
                      LocaleCase{"pt_BR.UTF-8", 0x0416, "Portuguese", "Brazil"},
                      LocaleCase{"ru_RU.KOI8-R", 0x0419, "Russian", "Russia"},
                      // A known language in an unknown country takes the language's main locale.
                      LocaleCase{"de_LU.UTF-8", 0x0407, "German", "Germany"},
                      LocaleCase{"es", 0x0c0a, "Spanish", "Spain"},
                      // Unknown and neutral locales fall back to English (United States).
                      LocaleCase{"C.UTF-8", 0x0409, "English", "United States"},
                      LocaleCase{"POSIX", 0x0409, "English", "United States"},
                      LocaleCase{"", 0x0409, "English", "United States"},
                      LocaleCase{"xx_YY.UTF-8", 0x0409, "English", "United States"}));

// Walks the whole table. Every entry must have all its texts non-empty, and Find on an entry's own
// posix key must return that same entry by address, so no earlier entry shadows a later key.
TEST(LocaleTableTest, HoldsAtLeastThirtyDistinctLocalesWithEveryText) {
  std::set<uint16_t> ids;
  for (size_t i = 0; i < LocaleTable::Size(); ++i) {
    const LocaleEntry& e = LocaleTable::At(i);
    ids.insert(e.lcid);
    for (const std::string& t : LocaleTable::Texts(e)) EXPECT_FALSE(t.empty()) << e.posix;
    EXPECT_EQ(&LocaleTable::Find(e.posix), &e) << e.posix;
  }
  EXPECT_GE(ids.size(), 30u);
}

// Texts yields a fixed array of 14 strings in a fixed order, which this test pins. Text with a
// constant it does not know returns an empty string rather than failing.
TEST(LocaleTableTest, TheFourteenTextsOfGerman) {
  auto texts = LocaleTable::Texts(LocaleTable::Find("de_DE.UTF-8"));
  EXPECT_EQ(texts, (std::array<std::string, 14>{"0407", "German (Germany)", "German", "DEU", "Deutsch", "Dictionary",
                                                "49", "Germany", "Germany", "DEU", "Deutschland", "0407", "49",
                                                "1252"}));
  EXPECT_EQ(LocaleTable::Text(LocaleTable::Find("de_DE"), LOCALE_SENGLANGUAGE), "German");
  EXPECT_EQ(LocaleTable::Text(LocaleTable::Find("de_DE"), 0x7777), "");
}

// Each locale pairs an ANSI code page with its OEM page. "C" takes the same pair as en_US, which
// is the fallback entry.
TEST(LocaleTableTest, OemCodePageStandsBesideTheAnsiCodePage) {
  struct Case {
    const char* posix;
    const char* ansi;
    const char* oem;
  } cases[] = {
      {"en_US.UTF-8", "1252", "437"}, {"en_GB.UTF-8", "1252", "850"}, {"de_DE.UTF-8", "1252", "850"},
      {"fr_FR.UTF-8", "1252", "850"}, {"pl_PL.UTF-8", "1250", "852"}, {"cs_CZ.UTF-8", "1250", "852"},
      {"ru_RU.UTF-8", "1251", "866"}, {"uk_UA.UTF-8", "1251", "866"}, {"el_GR.UTF-8", "1253", "737"},
      {"tr_TR.UTF-8", "1254", "857"}, {"lt_LT.UTF-8", "1257", "775"}, {"C", "1252", "437"},
  };
  for (const Case& c : cases) {
    const LocaleEntry& e = LocaleTable::Find(c.posix);
    EXPECT_EQ(LocaleTable::Text(e, LOCALE_IDEFAULTANSICODEPAGE), c.ansi) << c.posix;
    EXPECT_EQ(LocaleTable::Text(e, LOCALE_IDEFAULTCODEPAGE), c.oem) << c.posix;
  }
}

// The three variables are saved and cleared first, so the host's own locale cannot decide the
// result. Only EXPECT checks come before the restore at the end, so a failure never skips
// restoring them.
TEST(LocaleTableTest, TheEnvironmentTakesTheUsersLocale) {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(vars[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
    unsetenv(vars[i]);
  }
  setenv("LANG", "de_DE.UTF-8", 1);
  {
    // The environment reads the locale when it is constructed. LocaleTexts positions 0 and 2 match
    // positions 0 and 2 of Texts(), and the system id comes from LocaleTable::System(), not from
    // LANG.
    CEnv env("T", true, nullptr);
    EXPECT_EQ(env.UserLanguageId, 0x0407);
    EXPECT_EQ(env.LocaleTexts[2], "German");
    EXPECT_EQ(env.LocaleTexts[0], "0407");
    EXPECT_EQ(env.SystemLanguageId, LocaleTable::System().lcid);
  }
  // LC_ALL wins over LANG.
  setenv("LC_ALL", "fr_CA.UTF-8", 1);
  // LANG still says de_DE, but a new environment must take fr_CA from LC_ALL.
  EXPECT_EQ(CEnv("T", true, nullptr).UserLanguageId, 0x0c0c);
  for (int i = 0; i < 3; ++i) {
    if (had[i]) setenv(vars[i], saved[i].c_str(), 1);
    else unsetenv(vars[i]);
  }
}

// Reading language files: what a translator writes arrives unchanged, and files the
// localizer cannot use are refused with a message naming the file and line.
#include <gtest/gtest.h>

#include "Exception.h"
#include "LanguageFile.h"
#include "TestEnv.h"

namespace {

TEST(LanguageFile, KeepsValuesAsWrittenWithBlanksAndLineBreaks) {
  // Covers each parsing rule at once. Comment lines start with ";" or "#" and lines end in CRLF. A
  // value is split at the first "=", so 65533 keeps "a=b", and its blanks are kept, while blanks
  // around the key are trimmed. Backslash-n becomes a line break and a doubled backslash one
  // backslash. A repeated key keeps its last value.
  const std::string text =
      "\xEF\xBB\xBF; a comment\r\n"
      "[Language]\r\n"
      "EnglishName=German\r\n"
      "NativeName=Deutsch\r\n"
      "LCID=0x0407\r\n"
      "\r\n"
      "# another comment\r\n"
      "[Strings]\r\n"
      "65520=Nachricht von Computer  : \r\n"
      "65532=FEHLER \r\n"
      "65533=a=b\r\n"
      "[TfWirepost]\r\n"
      "  Memo1.Lines = erste\\nzweite \\\\ Zeile\r\n"
      "Button1.Caption=Senden\r\n"
      "Button1.Caption=Abschicken\r\n";
  LanguageFile file = LanguageFile::Parse(text, "German.lng");
  EXPECT_EQ(file.EnglishName(), "German");
  EXPECT_EQ(file.NativeName(), "Deutsch");
  EXPECT_EQ(file.Lcid(), 0x0407u);
  EXPECT_EQ(file.Strings().at(65520), "Nachricht von Computer  : ");
  EXPECT_EQ(file.Strings().at(65532), "FEHLER ");
  EXPECT_EQ(file.Strings().at(65533), "a=b");
  const auto& form = file.FormSection("TfWirepost");
  EXPECT_EQ(form.at("Memo1.Lines"), " erste\nzweite \\ Zeile");
  EXPECT_EQ(form.at("Button1.Caption"), "Abschicken");
  // A section that is not present reads as empty instead of throwing.
  EXPECT_TRUE(file.FormSection("TOther").empty());
}

TEST(LanguageFile, DecimalLcidAndMissingNamesAreAccepted) {
  LanguageFile file = LanguageFile::Parse("[Language]\nLCID=1049\n", "x.lng");
  // Decimal 1049 is 0x0419; names that are not given read as "".
  EXPECT_EQ(file.Lcid(), 0x0419u);
  EXPECT_EQ(file.EnglishName(), "");
}

TEST(LanguageFile, UnusableFilesAreRefusedWithTheirPlace) {
  // Each case gives the text its message must hold besides the file name. A [Language] section
  // without LCID is reported as a missing section, and line numbers count from 1.
  struct Case {
    const char* what;
    std::string text;
    const char* mentions;
  } cases[] = {
      {"no language section", "[Strings]\n1=a\n", "no [Language] section"},
      {"no LCID", "[Language]\nEnglishName=German\n", "no [Language] section"},
      {"bad LCID", "[Language]\nLCID=German\n", "line 2"},
      {"line without =", "[Language]\nLCID=0x0407\n[Strings]\njust text\n", "line 4"},
      {"key before any section", "EnglishName=German\n[Language]\nLCID=7\n", "line 1"},
      {"bad string id", "[Language]\nLCID=7\n[Strings]\nabc=x\n", "line 4"},
      {"string id beyond the table", "[Language]\nLCID=7\n[Strings]\n70000=x\n", "line 4"},
      {"broken section name", "[Language\nLCID=7\n", "line 1"},
      {"not UTF-8", "[Language]\nLCID=7\nEnglishName=Fran\xE7" "ais\n", "not UTF-8"},
  };
  for (const Case& c : cases) {
    try {
      LanguageFile::Parse(c.text, "broken.lng");
      // ADD_FAILURE and not FAIL, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("broken.lng"), std::string::npos) << c.what << ": " << e.Message();
      EXPECT_NE(e.Message().find(c.mentions), std::string::npos) << c.what << ": " << e.Message();
    }
  }
}

TEST(LanguageFile, MissingFileIsRefused) {
  const std::string path = testenv::MakeDir("lng") + "/absent.lng";
  // Loading a path that does not exist throws Exception.
  EXPECT_THROW(LanguageFile::Load(path), Exception);
}

}  // namespace

// Registry access through CRegistry as the programs call it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CRegistry.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace {
// Key for the registry tests; the space and parentheses show that such names are kept as given.
const char kKey[] = "Software\\Movrani\\Movra Wirepost (Tallivex Edition)";
}

TEST(CRegistryTest, StringsAreWrittenReadCutAndDeleted) {
  CRegistry reg(nullptr);
  reg.SetRoot(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.SetString(kKey, "LanguageFile", "lng/deutsch.lng"));
  // Reads the backing store directly, so the write is seen to reach it and not only CRegistry.
  EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kKey, "LanguageFile"), "lng/deutsch.lng");

  char buffer[260];
  ASSERT_TRUE(reg.GetString(kKey, "LanguageFile", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "lng/deutsch.lng");

  // A value longer than the buffer is cut and terminated, never overrun: the guard
  // bytes right after the buffer stay as they were.
  struct {
    char small[8];
    char guard[4];
  } area;
  // Without padding between the two arrays, any write past small lands in guard and shows up.
  static_assert(offsetof(decltype(area), guard) == sizeof area.small, "the guard follows the buffer directly");
  std::memset(area.guard, 'G', sizeof area.guard);
  ASSERT_TRUE(reg.GetString(kKey, "LanguageFile", area.small, sizeof area.small));
  // Eight bytes hold seven characters plus the terminator, so "lng/deutsch.lng" becomes "lng/deu".
  EXPECT_STREQ(area.small, "lng/deu");
  EXPECT_EQ(std::string(area.guard, 4), "GGGG");

  // Missing values: false, buffer untouched.
  std::strcpy(buffer, "unchanged");
  EXPECT_FALSE(reg.GetString(kKey, "LocalizedName", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "unchanged");

  EXPECT_TRUE(reg.DeleteValue(kKey, "LanguageFile"));
  EXPECT_FALSE(reg.GetString(kKey, "LanguageFile", buffer, sizeof buffer));
  // Deleting a value that is already gone returns false.
  EXPECT_FALSE(reg.DeleteValue(kKey, "LanguageFile"));
}

TEST(CRegistryTest, RootSelectsTheHive) {
  CRegistry reg;
  reg.SetRoot(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.SetString("Software\\Movrani\\Tallivex", "BrowseListFile", "/srv/b.dat"));
  EXPECT_EQ(registry::GetString(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile"),
            "/srv/b.dat");
  reg.SetRoot(HKEY_CURRENT_USER);
  std::string text;
  // A value written under the local-machine hive is not visible under the current user.
  EXPECT_FALSE(reg.GetString("Software\\Movrani\\Tallivex", "BrowseListFile", &text));
  uint32_t v = 0;
  ASSERT_TRUE(reg.SetDWord("Software\\Movrani\\Tallivex", "N", 7));
  ASSERT_TRUE(reg.GetDWord("Software\\Movrani\\Tallivex", "N", &v));
  EXPECT_EQ(v, 7u);
}

TEST(CRegistryTest, FailuresReturnFalseWithAMessage) {
  // Saves the registry folder variable so that it can be pointed at a damaged hive and restored
  // afterwards.
  std::string saved = std::getenv("MOVRANI_REGISTRY_DIR");
  std::string dir = testenv::MakeDir("reg-damaged");
  // The third line, "broken", is not valid hive syntax.
  testenv::WriteFile(dir + "/HKEY_CURRENT_USER.reg", "Windows Registry Editor Version 5.00\n\nbroken\n");
  setenv("MOVRANI_REGISTRY_DIR", dir.c_str(), 1);
  CRegistry reg;
  reg.SetRoot(HKEY_CURRENT_USER);
  // A damaged hive reads as empty; a write is refused, naming the line.
  char buffer[16];
  EXPECT_FALSE(reg.GetString(kKey, "LanguageFile", buffer, sizeof buffer));
  EXPECT_FALSE(reg.SetString(kKey, "cmdLine", "x"));
  EXPECT_NE(reg.LastError().find("line 3"), std::string::npos) << reg.LastError();
  // The refused write leaves the hive file byte for byte as it was.
  EXPECT_EQ(testenv::ReadFile(dir + "/HKEY_CURRENT_USER.reg"), "Windows Registry Editor Version 5.00\n\nbroken\n");
  setenv("MOVRANI_REGISTRY_DIR", saved.c_str(), 1);
}

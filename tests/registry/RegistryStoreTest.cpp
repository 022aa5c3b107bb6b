// The registry store: values of every kind, keys and subkeys, deletes, two writers at
// once, and damaged hive files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <tuple>
#include <string>
#include <vector>

#include "Exception.h"
#include "RegText.h"
#include "DamagedHiveNotice.h"
#include "RegistryStore.h"
#include "TestEnv.h"

using namespace registry;

namespace {

// Points the store at a fresh folder for one test and back afterwards.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // Keeps the variable's earlier value, then gives each test an empty folder from testenv::MakeDir
  // and points the store at it, so hive files written by one test are never seen by the next.
  void SetUp() override {
    saved_ = std::getenv("MOVRANI_REGISTRY_DIR");
    dir_ = testenv::MakeDir("registry");
    setenv("MOVRANI_REGISTRY_DIR", dir_.c_str(), 1);
  }
  // Puts the earlier folder setting back once the test is over.
  void TearDown() override { setenv("MOVRANI_REGISTRY_DIR", saved_.c_str(), 1); }

  // Path of the current user's hive in the test folder; tests write it by hand or read it back to
  // check what the store put on disk.
  std::string HkcuFile() const { return dir_ + "/HKEY_CURRENT_USER.reg"; }

  // saved_ holds the variable's value from before the test, dir_ the folder made for this test.
  std::string saved_;
  std::string dir_;
};

// Key path shared by several tests, with backslashes between its parts as the store takes them.
const char kKey[] = "Software\\Movrani\\Movra Tallivex Server";

}  // namespace

// Writes one value of each kind and shape (escaped quotes, control characters, non-ASCII text, the
// unnamed default, empty text, the largest DWORD, empty and long binary, a deeper subkey), reads
// each back, then checks parts of the file text itself.
TEST_F(RegistryStoreTest, EveryValueKindRoundTripsThroughTheFile) {
  const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    // The cast keeps i*7 modulo 256, so the 300 bytes run through many different values; for i =
    // 37 the product 259 is stored as 3.
    for (int i = 0; i < 300; ++i) b.push_back(static_cast<uint8_t>(i * 7));
    return b;
  }();
  SetString(Hive::CurrentUser, kKey, "Plain", "localhost");
  SetString(Hive::CurrentUser, kKey, "Quoted", "C:\\Path \"with\" quotes");
  SetString(Hive::CurrentUser, kKey, "MultiLine", "first\r\nsecond\ttab");
  SetString(Hive::CurrentUser, kKey, "Unicode", "Grüße – 日本");
  // An empty value name addresses the key's unnamed default value, which must stay apart from the
  // value named "Empty" below.
  SetString(Hive::CurrentUser, kKey, "", "default value");
  SetString(Hive::CurrentUser, kKey, "Empty", "");
  SetDWord(Hive::CurrentUser, kKey, "Port", 8099);
  SetDWord(Hive::CurrentUser, kKey, "Max", 0xFFFFFFFFu);
  SetBinary(Hive::CurrentUser, kKey, "Blob", bytes);
  SetBinary(Hive::CurrentUser, kKey, "NoBytes", {});
  // The value goes two levels below kKey; neither Columns nor Printed was written before, so the
  // write makes the key path it needs.
  SetString(Hive::CurrentUser, std::string(kKey) + "\\Columns\\Printed", "Width", "80");

  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "Plain"), "localhost");
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "Quoted"), "C:\\Path \"with\" quotes");
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "MultiLine"), "first\r\nsecond\ttab");
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "Unicode"), "Grüße – 日本");
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, ""), "default value");
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "Empty"), "");
  EXPECT_EQ(GetDWord(Hive::CurrentUser, kKey, "Port"), 8099u);
  EXPECT_EQ(GetDWord(Hive::CurrentUser, kKey, "Max"), 0xFFFFFFFFu);
  EXPECT_EQ(GetBinary(Hive::CurrentUser, kKey, "Blob"), bytes);
  EXPECT_EQ(GetBinary(Hive::CurrentUser, kKey, "NoBytes"), std::vector<uint8_t>{});
  EXPECT_EQ(GetString(Hive::CurrentUser, std::string(kKey) + "\\Columns\\Printed", "Width"), "80");

  // A value is read only as the kind it was written.
  EXPECT_FALSE(GetDWord(Hive::CurrentUser, kKey, "Plain"));
  // A getter returns no value when the name exists under another kind rather than converting: text
  // is not read as a number, nor a DWORD as text.
  EXPECT_FALSE(GetString(Hive::CurrentUser, kKey, "Port"));
  // The other hive is untouched.
  EXPECT_FALSE(GetString(Hive::LocalMachine, kKey, "Plain"));

  // Every value stays on its own line: the file parses to the same values.
  std::string text = testenv::ReadFile(HkcuFile());
  // rfind with start 0 only matches at the front, so this checks that the file begins with the
  // header line and a blank line.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
  // 8099 is 0x1fa3, written as eight lower-case hex digits after dword:.
  EXPECT_NE(text.find("\"Port\"=dword:00001fa3\n"), std::string::npos);
  // In the file the backslash is doubled and each quote gets a backslash, so the value stays on
  // one quoted line.
  EXPECT_NE(text.find("\"Quoted\"=\"C:\\\\Path \\\"with\\\" quotes\"\n"), std::string::npos);
}

// Names and key paths compare without regard to case; the second write in other case finds the
// same key and value, replaces the text, and the stored spelling stays that of the first write.
TEST_F(RegistryStoreTest, KeysAndNamesIgnoreCaseAndKeepTheirFirstCase) {
  SetString(Hive::CurrentUser, "Software\\Movrani\\App", "LanguageFile", "de.lng");
  EXPECT_EQ(GetString(Hive::CurrentUser, "SOFTWARE\\movrani\\APP", "languagefile"), "de.lng");
  SetString(Hive::CurrentUser, "software\\MOVRANI\\app", "LANGUAGEFILE", "fr.lng");
  // ExportTree returns the key asked for first, then its subkeys, each with its path as stored,
  // whatever case the caller used; the parent key was never written itself and is listed because
  // the first write made it.
  std::vector<Key> tree = ExportTree(Hive::CurrentUser, "software\\movrani");
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].path, "Software\\Movrani");
  EXPECT_EQ(tree[1].path, "Software\\Movrani\\App");
  ASSERT_EQ(tree[1].values.size(), 1u);
  EXPECT_EQ(tree[1].values[0].name, "LanguageFile");
  EXPECT_EQ(tree[1].values[0].text, "fr.lng");
}

// Keys are written in scrambled order; the export lists each key before its subkeys and sorts
// siblings without regard to case, so "a" comes before "B" and "Y" before "z". Software\C holds no
// value and appears only as the parent of C\x.
TEST_F(RegistryStoreTest, SubkeysAreListedDepthFirstByName) {
  for (const char* k : {"Software\\B", "Software\\a\\z", "Software\\a", "Software\\C\\x", "Software\\a\\Y"})
    SetDWord(Hive::CurrentUser, k, "v", 1);
  std::vector<std::string> paths;
  for (const Key& k : ExportTree(Hive::CurrentUser, "Software")) paths.push_back(k.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Software", "Software\\a", "Software\\a\\Y", "Software\\a\\z",
                                             "Software\\B", "Software\\C", "Software\\C\\x"}));
}

TEST_F(RegistryStoreTest, SubkeysSortInUpperCaseAsTheRegistryDoesEvenInAHandWrittenHive) {
  // Upper case puts "_" after the letters ("AB" < "A_B"); lower case would not.
  testenv::WriteFile(HkcuFile(),
                     "Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_CURRENT_USER\\Software\\a_b]\n\"v\"=dword:00000001\n\n"
                     "[HKEY_CURRENT_USER\\Software\\aB]\n\"v\"=dword:00000001\n\n"
                     "[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=dword:00000001\n\n"
                     "[HKEY_CURRENT_USER\\Software]\n\n");
  // The file lists keys in no order and Software last; the export does not follow file order. "A"
  // sorts first as a prefix of the other two, and '_' at 0x5F sorts above 'B' at 0x42 but below
  // 'b' at 0x62.
  std::vector<std::string> paths;
  for (const Key& k : ExportTree(Hive::CurrentUser, "Software")) paths.push_back(k.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Software", "Software\\A", "Software\\aB", "Software\\a_b"}));
}

// Deletes report whether anything was removed; a value delete matches its name in any case, and a
// key delete takes all subkeys with it while leaving the parent and a sibling whose name starts
// with the same letter.
TEST_F(RegistryStoreTest, DeletesRemoveValuesAndWholeBranches) {
  SetString(Hive::CurrentUser, "Software\\X", "keep", "1");
  SetString(Hive::CurrentUser, "Software\\X", "drop", "2");
  SetString(Hive::CurrentUser, "Software\\X\\Sub\\Deeper", "v", "3");
  SetString(Hive::CurrentUser, "Software\\XY", "v", "sibling with a longer name");

  // "DROP" matches the value written as "drop"; true means it was there and is now gone.
  EXPECT_TRUE(DeleteValue(Hive::CurrentUser, "Software\\X", "DROP"));
  // Deleting again, or under a key that does not exist, returns false rather than throwing.
  EXPECT_FALSE(DeleteValue(Hive::CurrentUser, "Software\\X", "drop"));
  EXPECT_FALSE(DeleteValue(Hive::CurrentUser, "Software\\Nowhere", "drop"));
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\X", "drop"));
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "keep"), "1");

  // Removes Sub together with Sub\Deeper; a second delete of the same key then finds nothing.
  EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "Software\\X\\Sub"));
  EXPECT_FALSE(DeleteKey(Hive::CurrentUser, "Software\\X\\Sub"));
  // With the branch gone, an export of its path has not even the root entry, unlike an export of
  // an existing key.
  EXPECT_TRUE(ExportTree(Hive::CurrentUser, "Software\\X\\Sub").empty());
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "keep"), "1");
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\XY", "v"), "sibling with a longer name");
  // An empty path would name the hive's root; the store refuses it with an Exception instead of
  // returning false.
  EXPECT_THROW(DeleteKey(Hive::CurrentUser, ""), Exception);
}

// A missing hive reads as empty, and reads alone never create it.
TEST_F(RegistryStoreTest, AMissingHiveReadsEmptyAndIsCreatedPrivateOnFirstWrite) {
  EXPECT_FALSE(GetString(Hive::CurrentUser, kKey, "x"));
  EXPECT_TRUE(ExportTree(Hive::CurrentUser, kKey).empty());
  EXPECT_FALSE(std::filesystem::exists(HkcuFile()));
  SetString(Hive::CurrentUser, kKey, "x", "y");
  struct stat st{};
  ASSERT_EQ(stat(HkcuFile().c_str(), &st), 0);
  // The first write makes the file with mode 0600: read and write for the owner, nothing for group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the hive and its lock file is left in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    // Any other name, such as a temporary file left from writing, fails here and prints its name.
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == ".HKEY_CURRENT_USER.lock") << name;
  }
}

// Four processes write to the same hive at once, 40 DWORDs each under their own key; all 160
// values must be there afterwards, so each write has to keep the others' work instead of replacing
// the file with an older copy.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceBothKeepTheirValues) {
  constexpr int kWriters = 4;
  constexpr int kValues = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        // w*1000+i is unique per writer and index, e.g. writer 3's value 39 is 3039, so a value
        // landing under the wrong name is caught as well.
        for (int i = 0; i < kValues; ++i)
          SetDWord(Hive::CurrentUser, "Software\\Race\\W" + std::to_string(w), "v" + std::to_string(i),
                   static_cast<uint32_t>(w * 1000 + i));
      } catch (...) {
        // Any exception in the child becomes exit status 1, which the parent checks; it never
        // escapes into the child's copy of the test runner.
        rc = 1;
      }
      // _exit leaves without running exit handlers or flushing stdio buffers inherited from the
      // parent, so the child does not repeat the parent's pending output.
      _exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed, or caught an error from a write, fails the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Reads happen only after every child has ended, so each value must already be in the file.
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(GetDWord(Hive::CurrentUser, "Software\\Race\\W" + std::to_string(w), "v" + std::to_string(i)),
                static_cast<uint32_t>(w * 1000 + i))
          << w << "/" << i;
}

// One way a hive file can be damaged, with what CheckHive is expected to report for it.
struct DamageCase {
  // Used as the test's name and when printing the parameter.
  const char* name;
  // Besides the two root names below, "<NUL>" stands for a zero byte, which could not sit inside
  // this C string without ending it.
  const char* text;  // "HIVE" stands for the hive's root, "OTHER" for the other one
  // Line CheckHive must report, counting the file's first line as 1.
  int line;
  // Must equal CheckHive's reason word for word.
  const char* reason;  // in plain words
};

// Reasons shared by several cases; each must equal the text CheckHive gives.
constexpr const char* kCut = "the file is cut short";
constexpr const char* kNotText = "the file holds bytes that are not text";
constexpr const char* kNotASetting = "the line is not a setting that the program can read";

// googletest prints a parameter through PrintTo; this prints the case name instead of the struct's
// raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

namespace registry {
// Declared in registry so argument-dependent lookup finds it for Hive; parameters then show as the
// hive's name.
void PrintTo(Hive hive, std::ostream* os) { *os << HiveName(hive); }
}  // namespace registry

// Replaces each occurrence from left to right; the next search starts after the inserted text, so
// a replacement that contains from is not matched again. "[HIVE\X]" with HIVE replaced by
// HKEY_CURRENT_USER becomes "[HKEY_CURRENT_USER\X]" in one pass.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

// Every case for both hives.
class DamagedHiveTest : public RegistryStoreTest,
                        public ::testing::WithParamInterface<std::tuple<DamageCase, Hive>> {
 protected:
  // The damage case and the hive come as one tuple from Combine below.
  const DamageCase& Case() const { return std::get<0>(GetParam()); }
  Hive TheHive() const { return std::get<1>(GetParam()); }
  // Same name scheme as the store's hive files, e.g. dir_ + "/HKEY_LOCAL_MACHINE.reg".
  std::string File() const { return dir_ + "/" + HiveName(TheHive()) + ".reg"; }
  std::string Text() const {
    // The hive not under test, for cases whose key must belong to the wrong root.
    Hive other = TheHive() == Hive::CurrentUser ? Hive::LocalMachine : Hive::CurrentUser;
    std::string text = Replace(Replace(Case().text, "HIVE", HiveName(TheHive())), "OTHER", HiveName(other));
    // Zero bytes go in last, as std::string(1, '\0') has length 1 where a zero inside a literal
    // would end the C string.
    return Replace(text, "<NUL>", std::string(1, '\0'));
  }
  // Collects copies that MoveDamagedHiveAside left in the folder, found by ".damaged-" in the
  // name.
  std::vector<std::string> DamagedCopies() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(e.path().string());
    return found;
  }
};

// With the damaged file in place every read path gives nothing, CheckHive names file, line and
// reason, and a write is refused; the file keeps every byte and no copy appears, as only
// MoveDamagedHiveAside moves a hive.
TEST_P(DamagedHiveTest, ReadsAsEmptyNamesItsLineAndIsNeverOverwritten) {
  const std::string text = Text();
  testenv::WriteFile(File(), text);
  EXPECT_FALSE(GetString(TheHive(), "Software\\X", "a"));
  EXPECT_TRUE(ExportTree(TheHive(), "Software").empty());
  // DeleteKey finds nothing to delete and returns false rather than throwing, unlike a write.
  EXPECT_FALSE(DeleteKey(TheHive(), "Software\\X"));

  std::optional<HiveDamage> damage = CheckHive(TheHive());
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->file, File());
  EXPECT_EQ(damage->line, Case().line) << damage->what;
  EXPECT_EQ(damage->reason, Case().reason) << damage->what;
  // movable is true for damage in the file's content; a folder or an unreadable file at the path
  // gives false further down.
  EXPECT_TRUE(damage->movable);

  // A change would replace what the file still holds: it is refused, naming file and line.
  try {
    SetString(TheHive(), "Software\\X", "a", "b");
    // FAIL returns from the test, so the checks after the try block run only when the write threw.
    FAIL() << "a damaged hive was written";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(File() + ", line " + std::to_string(Case().line)), std::string::npos) << e.Message();
  }
  EXPECT_EQ(testenv::ReadFile(File()), text);
  EXPECT_TRUE(DamagedCopies().empty()) << "reads and writes never move a hive";
}

// Moving aside renames the whole file next to itself and leaves no hive, so the next write starts
// a new one; a sound hive is not moved, and a second move within the same second gets a different
// name.
TEST_P(DamagedHiveTest, MovedAsideWholeThenAFreshHiveIsWritten) {
  const std::string text = Text();
  testenv::WriteFile(File(), text);
  std::optional<std::string> kept = MoveDamagedHiveAside(TheHive());
  ASSERT_TRUE(kept);
  // Beside it: "<name>.damaged-YYYYMMDD-HHMMSS", the bytes as they were.
  const std::string name = std::filesystem::path(*kept).filename().string();
  EXPECT_EQ(std::filesystem::path(*kept).parent_path(), std::filesystem::path(dir_));
  // The name is the hive's file name plus ".damaged-", eight digits, a dash and six digits;
  // regex_match needs the whole name to fit.
  EXPECT_TRUE(std::regex_match(name, std::regex(HiveName(TheHive()) + R"(\.reg\.damaged-\d{8}-\d{6})"))) << name;
  EXPECT_EQ(testenv::ReadFile(*kept), text);
  EXPECT_FALSE(std::filesystem::exists(File()));

  SetString(TheHive(), "Software\\X", "a", "fresh");
  EXPECT_EQ(GetString(TheHive(), "Software\\X", "a"), "fresh");
  // An absent result means nothing was moved, here because the fresh hive parses.
  EXPECT_FALSE(MoveDamagedHiveAside(TheHive())) << "a sound hive stays";

  // Damaged again within the same second: the earlier copy is kept as well.
  testenv::WriteFile(File(), text);
  std::optional<std::string> second = MoveDamagedHiveAside(TheHive());
  ASSERT_TRUE(second);
  // Both moves fall in the same second, so the second copy must neither reuse nor overwrite the
  // first.
  EXPECT_NE(*second, *kept);
  EXPECT_EQ(testenv::ReadFile(*kept), text);
  EXPECT_EQ(DamagedCopies().size(), 2u);
}

// Every case runs for both hives, 14 cases times 2 = 28 instances of each test. Lines count header
// 1, blank 2, key 3, value 4; NoHeader and ValueBeforeKey lack the blank line. CutCharacter ends
// inside a UTF-8 sequence and counts as cut, NulAtTheCut ends in zero bytes and counts as not
// text, CutHex asks for a continuation line that never comes, and BadDword has nine hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHiveTest,
    ::testing::Combine(
        ::testing::Values(
            DamageCase{"Empty", "", 1, "the file is empty"},
            DamageCase{"CutLine", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"Server\"=\"loc", 4, kCut},
            DamageCase{"CutCharacter", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=\"b\xe2\x82", 4, kCut},
            DamageCase{"BadByte", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=\"b\"\n\"c\"=\"d\xff\"\n", 5, kNotText},
            DamageCase{"NulByte", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=\"b\"\n\"c\"=\"d<NUL>\"\n", 5, kNotText},
            DamageCase{"NulAtTheCut", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=\"<NUL><NUL>", 4, kNotText},
            DamageCase{"NoHeader", "[HIVE\\Software\\X]\n\"a\"=\"b\"\n", 1, "the file does not begin as a settings file does"},
            DamageCase{"Garbage", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\ngarbage\n", 4, kNotASetting},
            DamageCase{"BadDword", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=dword:123456789\n", 4, kNotASetting},
            DamageCase{"BadHex", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=hex:01,zz\n", 4, kNotASetting},
            DamageCase{"CutHex", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X]\n\"a\"=hex:01,\\\n", 4, kCut},
            DamageCase{"ValueBeforeKey", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2, kNotASetting},
            DamageCase{"KeyOfOtherHive", "Windows Registry Editor Version 5.00\n\n[OTHER\\Software\\X]\n", 3, kNotASetting},
            DamageCase{"UnclosedKey", "Windows Registry Editor Version 5.00\n\n[HIVE\\Software\\X\n", 3, kNotASetting}),
        ::testing::Values(Hive::CurrentUser, Hive::LocalMachine)),
    [](const ::testing::TestParamInfo<std::tuple<DamageCase, Hive>>& info) {
      // Test names must be unique and use only letters, digits and underscores, so the hive
      // becomes a suffix such as "CutLine_Machine".
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Hive::CurrentUser ? "_User" : "_Machine");
    });

// SetDamagedHivesAside treats the hives differently: the user's damaged hive is moved aside and a
// fresh one can be written, the machine's is only reported and stays; each damaged hive adds one
// part to the notice.
TEST_F(RegistryStoreTest, AtStartTheUsersHiveIsMovedAsideAndTheMachinesOnlyNamed) {
  const std::string user = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"b";
  // The lone byte 0xC3 before a closing quote is not valid UTF-8, so this is "not text" on the
  // value line; the user text instead stops inside its quoted value, which is a cut.
  const std::string machine = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"a\"=\"\xc3\"\n";
  const std::string machineFile = dir_ + "/HKEY_LOCAL_MACHINE.reg";

  // With no hive files there is nothing to report and the parts list is empty.
  EXPECT_TRUE(SetDamagedHivesAside().Parts.empty()) << "nothing to tell while the hives are missing";

  testenv::WriteFile(HkcuFile(), user);
  testenv::WriteFile(machineFile, machine);
  DamagedHiveNotice notice = SetDamagedHivesAside();
  EXPECT_TRUE(notice.UserHiveMoved);
  EXPECT_FALSE(std::filesystem::exists(HkcuFile()));
  std::string kept;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (e.path().filename().string().rfind("HKEY_CURRENT_USER.reg.damaged-", 0) == 0) kept = e.path().string();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(testenv::ReadFile(kept), user);
  EXPECT_EQ(testenv::ReadFile(machineFile), machine) << "the machine's hive stays in place";

  // The user's part comes first, then the machine's.
  ASSERT_EQ(notice.Parts.size(), 2u) << notice.Text();
  EXPECT_NE(notice.Parts[0].find(HkcuFile() + " is damaged at line 4: the file is cut short."), std::string::npos)
      << notice.Parts[0];
  EXPECT_NE(notice.Parts[0].find("kept beside it as " + std::filesystem::path(kept).filename().string()),
            std::string::npos)
      << notice.Parts[0];
  EXPECT_NE(notice.Parts[1].find(machineFile + " is damaged at line 4: the file holds bytes that are not text."),
            std::string::npos)
      << notice.Parts[1];
  // The machine's part says the file was left in place instead of naming a copy.
  EXPECT_NE(notice.Parts[1].find("left in place"), std::string::npos) << notice.Parts[1];

  // Told once: the next start finds a fresh user hive and names only the machine's.
  SetString(Hive::CurrentUser, kKey, "ServerToConnect", "srv");
  notice = SetDamagedHivesAside();
  EXPECT_FALSE(notice.UserHiveMoved);
  ASSERT_EQ(notice.Parts.size(), 1u);
  EXPECT_EQ(notice.Parts[0].find(HkcuFile()), std::string::npos) << notice.Parts[0];
  // The value written after the move survives the second call.
  EXPECT_EQ(GetString(Hive::CurrentUser, kKey, "ServerToConnect"), "srv");
}

// What is at the path is no hive file at all: a folder, or a file that cannot be read.
// It reads as empty, is told once as damaged without a line and is left where it is;
// a change is refused without touching it.
TEST_F(RegistryStoreTest, AFolderOrAnUnreadableFileAtThePathIsDamagedAndLeftWhereItIs) {
  // Each case makes the bad thing at the hive path and gives the exact reason CheckHive must
  // report for it.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  std::vector<Case> cases = {{"a folder", [&] { std::filesystem::create_directory(HkcuFile()); },
                              "it is a folder, not a file"}};
  // Permission bits stop no one running as root.
  if (::geteuid() != 0)
    cases.push_back({"an unreadable file",
                     [&] {
                       // The content itself would parse; only the permissions, all cleared by
                       // chmod 0, make it unreadable, and the reason carries the system's error
                       // text.
                       testenv::WriteFile(HkcuFile(), "Windows Registry Editor Version 5.00\n");
                       ::chmod(HkcuFile().c_str(), 0);
                     },
                     "the file cannot be read (Permission denied)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_FALSE(GetString(Hive::CurrentUser, kKey, "ServerToConnect"));
    std::optional<HiveDamage> damage = CheckHive(Hive::CurrentUser);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->line, 0);
    EXPECT_EQ(damage->reason, c.reason);
    EXPECT_FALSE(damage->movable);
    // Unlike a file that does not parse, this path cannot be moved, so the request fails with an
    // Exception instead of returning nothing.
    EXPECT_THROW(MoveDamagedHiveAside(Hive::CurrentUser), Exception);
    try {
      SetString(Hive::CurrentUser, kKey, "ServerToConnect", "srv");
      ADD_FAILURE() << "written";
    } catch (const HiveDamagedError& e) {
      // The message is the fixed prefix, the path and the reason, nothing more.
      EXPECT_EQ(e.Message(), "Registry file " + HkcuFile() + ": " + c.reason);
    }
    const DamagedHiveNotice notice = SetDamagedHivesAside();
    EXPECT_FALSE(notice.UserHiveMoved);
    ASSERT_EQ(notice.Parts.size(), 1u);
    // For a path that cannot be moved, the notice says it was left and that settings cannot be
    // saved.
    EXPECT_EQ(notice.Parts[0], "The settings file " + HkcuFile() + " cannot be used: " + c.reason +
                                   ". It was left where it is. The program goes on with its first settings and "
                                   "cannot save them.");
    EXPECT_TRUE(std::filesystem::exists(HkcuFile())) << "left where it is";
    ::chmod(HkcuFile().c_str(), 0600);
    std::filesystem::remove_all(HkcuFile());
  }
}

// A hive file larger than any settings file (16 MiB) is not read: it is damaged, reads
// as empty and is moved aside like a file that does not parse.
TEST_F(RegistryStoreTest, AHiveLargerThanSixteenMiBIsDamaged) {
  // Lines of about 210 bytes are appended until the text is just over 16u << 20 = 16,777,216
  // bytes; the content parses, so only the size makes it damaged.
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Big]\n";
  const std::string value(200, 'v');
  for (int i = 0; text.size() <= (16u << 20); ++i) text += "\"v" + std::to_string(i) + "\"=\"" + value + "\"\n";
  testenv::WriteFile(HkcuFile(), text);
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\Big", "v0"));
  std::optional<HiveDamage> damage = CheckHive(Hive::CurrentUser);
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->line, 0);
  EXPECT_EQ(damage->reason, "the file is larger than 16 MiB");
  // Too large but still a regular file, so it can be moved aside, unlike a folder.
  EXPECT_TRUE(damage->movable);
  std::optional<std::string> kept = MoveDamagedHiveAside(Hive::CurrentUser);
  ASSERT_TRUE(kept);
  // The copy has every byte of the original: it was moved whole, not cut at the limit.
  EXPECT_EQ(std::filesystem::file_size(*kept), text.size());
  SetString(Hive::CurrentUser, "Software\\Big", "v0", "fresh");
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Big", "v0"), "fresh");
}

// The store keeps the parsed hive between reads: every way the file changes is seen by
// the next read all the same, a rewrite in place of the same size within the same
// clock tick included, and a hive of many keys finds each of them.
TEST_F(RegistryStoreTest, EveryChangeOfTheFileIsSeenByTheNextRead) {
  // Builds a whole hive with the single value a; values of equal length give files of equal size.
  const auto hive = [](const std::string& value) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\"=\"" + value + "\"\n";
  };
  SetString(Hive::CurrentUser, "Software\\X", "a", "one");
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), "one");
  // In place, same size, at once: size, times and inode may all stay.
  for (const char* value : {"two", "six", "ten"}) {
    // Each rewrite keeps the file's size, as all three words have three letters like "one", and
    // may keep its times; the next read must return the new word anyway.
    testenv::WriteFile(HkcuFile(), hive(value));
    EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), value);
  }
  // Another process's write (a new file renamed over the hive).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child writes through the store and leaves with _exit; the parent's store must see its
  // value on the next read.
  if (child == 0) {
    SetString(Hive::CurrentUser, "Software\\X", "a", "from the child");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), "from the child");
  // Gone, then damaged, then sound again.
  std::filesystem::remove(HkcuFile());
  // With the file removed, the value is gone.
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\X", "a"));
  testenv::WriteFile(HkcuFile(), hive("cut").substr(0, 70));
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\X", "a"));
  // CheckHive reports the cut file as damaged, and after the whole file is back reports nothing.
  EXPECT_TRUE(CheckHive(Hive::CurrentUser));
  testenv::WriteFile(HkcuFile(), hive("whole"));
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), "whole");
  EXPECT_FALSE(CheckHive(Hive::CurrentUser));

  // Many keys, found in any case, also after keys were deleted and imported.
  std::vector<Key> keys;
  for (int i = 0; i < 5000; ++i)
    keys.push_back(Key{"Software\\Many\\K" + std::to_string(i), {Value{"v", ValueType::DWord, "", static_cast<uint32_t>(i), {}}}});
  // ImportKeys writes all 5000 keys; a key delete and a text import then change a few, and every
  // lookup must still find the right one.
  ImportKeys(Hive::CurrentUser, keys);
  EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "Software\\Many\\K17"));
  // The text removes K18 with "[-...]" and rewrites K19 with 0x13, which is 19, its own index, so
  // the loop below expects it unchanged.
  ImportRegText("Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software\\Many\\K18]\n"
                "[HKEY_CURRENT_USER\\Software\\Many\\K19]\n\"v\"=dword:00000013\n",
                "import.reg");
  for (int i = 0; i < 5000; i += 1) {
    // Odd indexes look up path and value name in other case ("V" for "v"); 17 and 18 must be gone.
    const auto v = GetDWord(Hive::CurrentUser, i % 2 ? "SOFTWARE\\many\\k" + std::to_string(i) : "Software\\Many\\K" + std::to_string(i), "V");
    if (i == 17 || i == 18) EXPECT_FALSE(v) << i;
    else EXPECT_EQ(v, static_cast<uint32_t>(i)) << i;
  }
  // The earlier key, outside the imported branch, is still read.
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), "whole");
}

// The store's folder would lie under a regular file, so it cannot be made; reads give nothing, and
// the write's error names the file in the way.
TEST_F(RegistryStoreTest, AFolderThatCannotBeMadeGivesAClearError) {
  std::string file = dir_ + "/plain-file";
  testenv::WriteFile(file, "x");
  // Changed only for this test; TearDown puts the earlier value back.
  setenv("MOVRANI_REGISTRY_DIR", (file + "/sub").c_str(), 1);
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\X", "a"));
  try {
    SetString(Hive::CurrentUser, "Software\\X", "a", "b");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("plain-file"), std::string::npos) << e.Message();
  }
}

TEST_F(RegistryStoreTest, BadKeyPathsAreRefused) {
  // Two backslashes in a row make an empty key name; a newline in a key path or a value name is
  // refused as well.
  EXPECT_THROW(SetString(Hive::CurrentUser, "Software\\\\X", "a", "b"), Exception);
  EXPECT_THROW(SetString(Hive::CurrentUser, "Software\nX", "a", "b"), Exception);
  EXPECT_THROW(SetString(Hive::CurrentUser, "Software\\X", "a\nb", "b"), Exception);
  // Outer backslashes are ignored.
  SetString(Hive::CurrentUser, "\\Software\\X\\", "a", "b");
  // Read back with the trimmed path.
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\X", "a"), "b");
}

// ImportRegText checks the whole text before applying any of it: values are set, or removed with
// "=-", keys removed with "[-...]", and HKLM works as a short form of the machine root.
TEST_F(RegistryStoreTest, ImportMergesDeletesAndChecksEverythingFirst) {
  SetString(Hive::CurrentUser, "Software\\Imp", "old", "1");
  SetString(Hive::CurrentUser, "Software\\Imp\\Gone", "v", "1");
  // CR LF line ends, a DWORD 0000000A that reads as 10, and a hex value continued on an indented
  // line after a trailing backslash.
  ImportRegText(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Imp]\r\n\"old\"=-\r\n\"new\"=\"2\"\r\n\"n\"=dword:0000000A\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Imp\\Gone]\r\n"
      "[HKLM\\Software\\Imp]\r\n\"b\"=hex:de,ad,\\\r\n  be,ef\r\n",
      "import.reg");
  EXPECT_FALSE(GetString(Hive::CurrentUser, "Software\\Imp", "old"));
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Imp", "new"), "2");
  EXPECT_EQ(GetDWord(Hive::CurrentUser, "Software\\Imp", "n"), 10u);
  EXPECT_TRUE(ExportTree(Hive::CurrentUser, "Software\\Imp\\Gone").empty());
  // The two hex lines join to four bytes in the machine hive.
  EXPECT_EQ(GetBinary(Hive::LocalMachine, "Software\\Imp", "b"), (std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef}));

  // A bad line anywhere: nothing at all is applied.
  EXPECT_THROW(ImportRegText("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Imp]\n"
                             "\"new\"=\"3\"\n[HKEY_CLASSES_ROOT\\x]\n",
                             "bad.reg"),
               Exception);
  // The second import had a valid "new" line before the unknown root, yet "new" keeps the first
  // import's "2".
  EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Imp", "new"), "2");
}

// Formats a 30-byte binary value, checks the wrap, then parses the UTF-16LE form back to the same
// bytes.
TEST(RegTextTest, LongBinaryLinesWrapLikeTheRegistryEditorAndParseBack) {
  RegBlock b;
  // fullPath carries the root name, unlike the store's key paths.
  b.fullPath = "HKEY_CURRENT_USER\\K";
  Value v;
  v.name = "Data";
  v.type = ValueType::Binary;
  for (int i = 0; i < 30; ++i) v.binary.push_back(static_cast<uint8_t>(i));
  b.values.push_back(v);
  // Each line ends with the given "\r\n" and the block with a blank line; the 8 bytes left after
  // the first 22 go on one indented line without a trailing comma.
  std::string text = RegText::Format({b}, "\r\n");
  // "Data"=hex: is 11 columns; 22 bytes take the line to 77 columns, then it breaks.
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
            "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
            "  16,17,18,19,1a,1b,1c,1d\r\n\r\n");
  // Parse also accepts the text converted to UTF-16LE.
  std::vector<RegBlock> back = RegText::Parse(RegText::ToUtf16Le(text), "t");
  ASSERT_EQ(back.size(), 1u);
  ASSERT_EQ(back[0].values.size(), 1u);
  EXPECT_EQ(back[0].values[0].binary, v.binary);
}

TEST(RegTextTest, ReadsWhatWindowsWritesBesideTheBasicForms) {
  // hex(2) (expandable text) and hex(1) as UTF-16LE with terminator, hex(4) as a DWORD,
  // comments, a UTF-8 byte-order mark and CR LF line ends.
  std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "; exported settings\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Movrani\\Tallivex]\r\n"
      "\"Expand\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n"
      "\"Sz\"=hex(1):41,00,0a,00,42,00,00,00\r\n"
      "\"Dw\"=hex(4):2a,00,00,00\r\n"
      "\"Upper\"=DWORD:0000FFFF\r\n"
      "\"Raw\"=hex(0):\r\n";
  // All five values land in one block; the comment line adds none.
  std::vector<RegBlock> blocks = RegText::Parse(text, "win.reg");
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<Value>& v = blocks[0].values;
  ASSERT_EQ(v.size(), 5u);
  // hex(2) and hex(1) both come back as String, their UTF-16 bytes read up to the zero terminator.
  EXPECT_EQ(v[0].type, ValueType::String);
  EXPECT_EQ(v[0].text, "%TMP%");
  EXPECT_EQ(v[1].text, "A\nB");
  EXPECT_EQ(v[2].type, ValueType::DWord);
  // hex(4) bytes are little-endian: 2a,00,00,00 is 42.
  EXPECT_EQ(v[2].dword, 42u);
  // The DWORD prefix is matched in any case.
  EXPECT_EQ(v[3].dword, 0xFFFFu);
  EXPECT_EQ(v[4].type, ValueType::Binary);
  EXPECT_TRUE(v[4].binary.empty());

  // Multi-string values are not kept by this store: a clear error, not a silent loss.
  try {
    // hex(7) sits on the third line, as this text has no blank line after the header.
    RegText::Parse("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"M\"=hex(7):41,00,00,00,00,00\n",
                   "multi.reg");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("multi.reg, line 3"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("hex(7)"), std::string::npos) << e.Message();
  }
}

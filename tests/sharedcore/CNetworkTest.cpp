// The network lists read from a browse-list file of nmbd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CNetwork.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace {

// Five lines in the padded layout: name, hex type, comment, workgroup. The tests expect WORKGROUP
// and ACCOUNTS as the domains, in file order, and FILESRV and PRINTSRV as the hosts of WORKGROUP.
// ACC1's empty comment still makes a valid entry.
const char kBrowseList[] =
    "\"WORKGROUP\"                      c0001000 \"FILESRV\"                        \"WORKGROUP\"\n"
    "\"FILESRV\"                        40819a03 \"Samba 4.17\"                     \"WORKGROUP\"\n"
    "\"PRINTSRV\"                       00011003 \"Print server\"                   \"WORKGROUP\"\n"
    "\"ACCOUNTS\"                       c0001000 \"ACC1\"                           \"ACCOUNTS\"\n"
    "\"ACC1\"                           00001003 \"\"                               \"ACCOUNTS\"\n";

// Each test points the BrowseListFile registry value at browse.dat in a folder from
// testenv::MakeDir. SetUp does not create the file, so a test that writes nothing sees a missing
// file.
class CNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = testenv::MakeDir("samba") + "/browse.dat";
    registry::SetString(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile", file_);
  }
  // Removes the value so that no later test reads this test's path.
  void TearDown() override {
    registry::DeleteValue(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile");
  }
  std::string file_;
};

// Flattens the list into a vector so that EXPECT_EQ can compare whole lists and print them on
// failure.
std::vector<std::string> Items(const CDynamicStringsArray& a) { return a.Items(); }

}  // namespace

TEST_F(CNetworkTest, ListsTheNetworkItsWorkgroupsAndTheirComputers) {
  testenv::WriteFile(file_, kBrowseList);
  CNetwork net;
  // The path is the one read back from the registry value set in SetUp.
  EXPECT_EQ(CNetwork::BrowseListFile(), file_);
  net.GetNetworksList();
  // A single network name, whatever the file holds; the empty-file test gets the same one item.
  EXPECT_EQ(Items(net.NetworksList), std::vector<std::string>{"Microsoft Windows Network"});
  net.GetDomainsList("Microsoft Windows Network");
  EXPECT_EQ(Items(net.DomainsList), (std::vector<std::string>{"WORKGROUP", "ACCOUNTS"}));
  net.GetHostsList("Microsoft Windows Network", "WORKGROUP");
  // Hosts come back with two leading backslashes before the name.
  EXPECT_EQ(Items(net.HostsList), (std::vector<std::string>{"\\\\FILESRV", "\\\\PRINTSRV"}));
  // The workgroup lookup ignores case: "accounts" finds the ACCOUNTS entries.
  net.GetHostsList("Microsoft Windows Network", "accounts");
  EXPECT_EQ(Items(net.HostsList), std::vector<std::string>{"\\\\ACC1"});
  // Each call refills its list; an unknown network has no domains.
  net.GetDomainsList("Other Network");
  EXPECT_EQ(net.DomainsList.Count, 0);
  // A domain lookup leaves the network list as it was, still one item.
  EXPECT_EQ(Items(net.NetworksList).size(), 1u);
}

// An empty file is a readable browse list, not an error.
TEST_F(CNetworkTest, AnEmptyBrowseListHasTheNetworkButNoDomains) {
  testenv::WriteFile(file_, "");
  CNetwork net;
  net.GetNetworksList();
  EXPECT_EQ(net.NetworksList.Count, 1);
  net.GetDomainsList(CNetwork::kNetworkName);
  EXPECT_EQ(net.DomainsList.Count, 0);
}

// Nothing is written, so the configured file does not exist and the exception message must name
// its path.
TEST_F(CNetworkTest, AMissingFileRaises) {
  CNetwork net;
  try {
    net.GetNetworksList();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(file_), std::string::npos) << e.Message();
  }
  // After the failure the list stays empty, and the later lookups throw too instead of returning
  // empty lists.
  EXPECT_EQ(net.NetworksList.Count, 0);
  EXPECT_THROW(net.GetDomainsList(CNetwork::kNetworkName), Exception);
  EXPECT_THROW(net.GetHostsList(CNetwork::kNetworkName, "WORKGROUP"), Exception);
}

// Lines nmbd writes in its padded layout, and the lines older versions or a half-written
// file leave: the fields are read as Samba's own reader tokenizes them.
TEST(CNetworkParse, ReadsEachLineAsSambaTokenizesIt) {
  using E = CNetwork::BrowseEntry;
  // The second case keeps the comment as one field and drops the quotes inside it. The third
  // splits on tabs and drops the trailing carriage return. The fourth splits unquoted fields on
  // blanks, ignores fields past four and reads "1003" as hex 0x1003. The skipped lines have a
  // non-hex type, only two fields, an unclosed quote, an empty name, ten type digits, or a type
  // with a non-hex character.
  const struct {
    const char* line;
    std::vector<E> entries;  // empty: the line is skipped
  } cases[] = {
      {"\"FILESRV\"                 40819a03 \"Samba 4.17.12-Debian\"        \"WORKGROUP\"",
       {{"FILESRV", 0x40819a03, "Samba 4.17.12-Debian", "WORKGROUP"}}},
      {"\"PRINTSRV\"                00011003 \"Tom's \"big\" printer\"       \"WORKGROUP\"",
       {{"PRINTSRV", 0x11003, "Tom's big printer", "WORKGROUP"}}},
      {"\"ACC1\"\t00001003\t\"\"\t\"ACCOUNTS\"\r", {{"ACC1", 0x1003, "", "ACCOUNTS"}}},
      {"UNQUOTED 1003 plain OFFICE extra fields", {{"UNQUOTED", 0x1003, "plain", "OFFICE"}}},
      // three fields: a server of the file's own workgroup; a workgroup of itself
      {"\"OLDBOX\"  00001003 \"Old box\"", {{"OLDBOX", 0x1003, "Old box", "WORKGROUP"}}},
      {"\"LEGACY\"  80001000 \"OLDBOX\"", {{"LEGACY", 0x80001000, "OLDBOX", "LEGACY"}}},
      {"\"BROKEN\" zz", {}},
      {"\"BROKEN\" 00001003", {}},
      {"\"HALF-WRI", {}},
      {"\"\" 00001003 \"no name\" \"WORKGROUP\"", {}},
      {"\"BIG\" 1234567890 \"type too long\" \"WORKGROUP\"", {}},
      {"\"HEXISH\" 0x1003g \"bad digit\" \"WORKGROUP\"", {}},
  };
  for (const auto& c : cases) {
    const CNetwork::BrowseList list = CNetwork::ParseBrowseList(c.line);
    EXPECT_EQ(list.entries, c.entries) << c.line;
    EXPECT_EQ(list.skippedLines, c.entries.empty() ? std::vector<int>{1} : std::vector<int>{}) << c.line;
  }
}

// OLDBOX's three-field line comes before the HOME entry yet takes HOME as its workgroup. The
// file's own workgroup is therefore known before any entry is finished; in a one-line file it is
// WORKGROUP.
TEST(CNetworkParse, SkipsOnlyTheDamagedLinesAndTakesTheOwnWorkgroupFromTheFile) {
  const CNetwork::BrowseList list = CNetwork::ParseBrowseList(
      "\n"
      "\"OLDBOX\" 00001003 \"three fields\"\n"  // before the workgroup entry it belongs to
      "\"HOME\"   c0001000 \"OLDBOX\" \"HOME\"\n"
      "garbage\n"
      "   \t\n"
      "\"OTHER\"  80001000 \"\" \"OTHER\"\n"
      "\"PC1\" 1003 \"\" \"OTHER\"\n"
      "\"TRUNC");
  std::vector<std::string> names, workgroups;
  for (const auto& e : list.entries) {
    names.push_back(e.name);
    workgroups.push_back(e.workgroup);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"OLDBOX", "HOME", "OTHER", "PC1"}));
  EXPECT_EQ(workgroups, (std::vector<std::string>{"HOME", "HOME", "OTHER", "OTHER"}));
  EXPECT_EQ(list.skippedLines, (std::vector<int>{4, 8}));
  // Empty text gives neither entries nor skipped lines.
  EXPECT_TRUE(CNetwork::ParseBrowseList("").entries.empty());
  EXPECT_TRUE(CNetwork::ParseBrowseList("").skippedLines.empty());
}

TEST_F(CNetworkTest, ADamagedLineCostsOnlyThatLine) {
  testenv::WriteFile(file_, "\"BROKEN\" zz\n" + std::string(kBrowseList) + "\"TRUNC");
  CNetwork net;
  net.GetNetworksList();
  EXPECT_EQ(net.SkippedLines, (std::vector<int>{1, 7}));
  EXPECT_EQ(net.ListFile, file_);
  net.GetDomainsList(CNetwork::kNetworkName);
  EXPECT_EQ(Items(net.DomainsList), (std::vector<std::string>{"WORKGROUP", "ACCOUNTS"}));
  net.GetHostsList(CNetwork::kNetworkName, "WORKGROUP");
  EXPECT_EQ(Items(net.HostsList), (std::vector<std::string>{"\\\\FILESRV", "\\\\PRINTSRV"}));
  // The domain and host lookups leave the numbers as they were, not doubled.
  EXPECT_EQ(net.SkippedLines, (std::vector<int>{1, 7}));
}

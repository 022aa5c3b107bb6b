// The network lists read from a browse-list file of nmbd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CNetwork.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnv.h"

namespace {

const char kBrowseList[] =
    "\"WORKGROUP\"                      c0001000 \"FILESRV\"                        \"WORKGROUP\"\n"
    "\"FILESRV\"                        40819a03 \"Samba 4.17\"                     \"WORKGROUP\"\n"
    "\"PRINTSRV\"                       00011003 \"Print server\"                   \"WORKGROUP\"\n"
    "\"ACCOUNTS\"                       c0001000 \"ACC1\"                           \"ACCOUNTS\"\n"
    "\"ACC1\"                           00001003 \"\"                               \"ACCOUNTS\"\n";

class CNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = testenv::MakeDir("samba") + "/browse.dat";
    registry::SetString(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile", file_);
  }
  void TearDown() override {
    registry::DeleteValue(registry::Hive::LocalMachine, "Software\\Movrani\\Tallivex", "BrowseListFile");
  }
  std::string file_;
};

std::vector<std::string> Items(const CDynamicStringsArray& a) { return a.Items(); }

}  // namespace

TEST_F(CNetworkTest, ListsTheNetworkItsWorkgroupsAndTheirComputers) {
  testenv::WriteFile(file_, kBrowseList);
  CNetwork net;
  EXPECT_EQ(CNetwork::BrowseListFile(), file_);
  net.GetNetworksList();
  EXPECT_EQ(Items(net.NetworksList), std::vector<std::string>{"Microsoft Windows Network"});
  net.GetDomainsList("Microsoft Windows Network");
  EXPECT_EQ(Items(net.DomainsList), (std::vector<std::string>{"WORKGROUP", "ACCOUNTS"}));
  net.GetHostsList("Microsoft Windows Network", "WORKGROUP");
  EXPECT_EQ(Items(net.HostsList), (std::vector<std::string>{"\\\\FILESRV", "\\\\PRINTSRV"}));
  net.GetHostsList("Microsoft Windows Network", "accounts");
  EXPECT_EQ(Items(net.HostsList), std::vector<std::string>{"\\\\ACC1"});
  // Each call refills its list; an unknown network has no domains.
  net.GetDomainsList("Other Network");
  EXPECT_EQ(net.DomainsList.Count, 0);
  EXPECT_EQ(Items(net.NetworksList).size(), 1u);
}

TEST_F(CNetworkTest, AnEmptyBrowseListHasTheNetworkButNoDomains) {
  testenv::WriteFile(file_, "");
  CNetwork net;
  net.GetNetworksList();
  EXPECT_EQ(net.NetworksList.Count, 1);
  net.GetDomainsList(CNetwork::kNetworkName);
  EXPECT_EQ(net.DomainsList.Count, 0);
}

TEST_F(CNetworkTest, AMissingOrDamagedFileRaises) {
  CNetwork net;
  try {
    net.GetNetworksList();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(file_), std::string::npos) << e.Message();
  }
  EXPECT_EQ(net.NetworksList.Count, 0);
  EXPECT_THROW(net.GetDomainsList(CNetwork::kNetworkName), Exception);
  EXPECT_THROW(net.GetHostsList(CNetwork::kNetworkName, "WORKGROUP"), Exception);

  testenv::WriteFile(file_, std::string(kBrowseList) + "\"BROKEN\" zz\n");
  try {
    net.GetDomainsList(CNetwork::kNetworkName);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("line 6"), std::string::npos) << e.Message();
  }
}

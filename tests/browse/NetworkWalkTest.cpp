// The walk of the neighbourhood into a tree and the removal of backslash pairs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BrowseList.h"
#include "CNetwork.h"
#include "NetworkWalk.h"
#include "RemoveAllOccurrences.h"
#include "TestEnv.h"

namespace {

struct Node {
  int parent;
  std::string text;
  int image;
  bool operator==(const Node&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Node& n) {
  return out << "{" << n.parent << ", " << n.text << ", " << n.image << "}";
}

// Records the nodes in the order the walk adds them; a node's id is its index.
struct Recorder {
  std::vector<Node> nodes;
  std::function<void(const std::string&)> onAdd;
  NetworkWalk::AddNodeFunction Function() {
    return [this](int parent, const std::string& text, int image) {
      nodes.push_back({parent, text, image});
      if (onAdd) onAdd(text);
      return static_cast<int>(nodes.size()) - 1;
    };
  }
};

constexpr int N = NetworkWalk::kNetworkImage, D = NetworkWalk::kDomainImage, C = NetworkWalk::kComputerImage;

}  // namespace

TEST(NetworkWalk, GivesNetworksDomainsAndComputersInListOrder) {
  browselist::Use(browselist::kNeighbourhood);
  CNetwork network;
  Recorder r;
  ASSERT_TRUE(NetworkWalk::Run(network, r.Function()));
  const std::vector<Node> expected = {
      {-1, "Microsoft Windows Network", N}, {0, "WORKGROUP", D}, {1, "\\\\ALPHA", C},
      {1, "\\\\BETA", C},                   {1, "\\\\SRV\\\\LAB", C}, {0, "EMPTYGROUP", D},
      {0, "OFFICE", D},                     {6, "\\\\GAMMA", C}};
  EXPECT_EQ(r.nodes, expected);
}

// nmbd has found nothing yet, or only servers of no known workgroup.
TEST(NetworkWalk, NetworkWithoutDomainsIsANodeWithoutChildren) {
  for (const char* list : {"", "\n", "\"LONER\" 00051003 \"\" \"NOWHERE\"\n", "this is not a browse list\n"}) {
    browselist::Use(list);
    CNetwork network;
    Recorder r;
    ASSERT_TRUE(NetworkWalk::Run(network, r.Function())) << list;
    const std::vector<Node> expected = {{-1, "Microsoft Windows Network", N}};
    EXPECT_EQ(r.nodes, expected) << list;
  }
}

TEST(NetworkWalk, UnreadableNetworkListAddsNothing) {
  browselist::UseMissing();
  CNetwork network;
  Recorder r;
  EXPECT_FALSE(NetworkWalk::Run(network, r.Function()));
  EXPECT_TRUE(r.nodes.empty());
}

// The file goes away while the walk runs (nmbd rewrites it): the branch being read stays
// as far as it got and the walk goes on with the rest.
TEST(NetworkWalk, BranchThatCannotBeReadStaysAsFarAsItGot) {
  const std::string path = browselist::Use(browselist::kNeighbourhood);
  {
    SCOPED_TRACE("hosts of WORKGROUP and EMPTYGROUP unreadable, OFFICE readable again");
    CNetwork network;
    Recorder r;
    r.onAdd = [&](const std::string& text) {
      if (text == "WORKGROUP") std::filesystem::remove(path);
      if (text == "OFFICE") testenv::WriteFile(path, browselist::kNeighbourhood);
    };
    ASSERT_TRUE(NetworkWalk::Run(network, r.Function()));
    const std::vector<Node> expected = {{-1, "Microsoft Windows Network", N}, {0, "WORKGROUP", D},
                                        {0, "EMPTYGROUP", D}, {0, "OFFICE", D}, {3, "\\\\GAMMA", C}};
    EXPECT_EQ(r.nodes, expected);
  }
  {
    SCOPED_TRACE("domains unreadable: the network node without children");
    CNetwork network;
    Recorder r;
    r.onAdd = [&](const std::string&) { std::filesystem::remove(path); };
    ASSERT_TRUE(NetworkWalk::Run(network, r.Function()));
    const std::vector<Node> expected = {{-1, "Microsoft Windows Network", N}};
    EXPECT_EQ(r.nodes, expected);
  }
}

TEST(NetworkWalk, ComputerTextIsTheOneWithABackslashPair) {
  EXPECT_TRUE(NetworkWalk::IsComputerText("\\\\ALPHA"));
  EXPECT_TRUE(NetworkWalk::IsComputerText("A\\\\B"));
  EXPECT_FALSE(NetworkWalk::IsComputerText("WORKGROUP"));
  EXPECT_FALSE(NetworkWalk::IsComputerText("A\\B"));
  EXPECT_FALSE(NetworkWalk::IsComputerText(""));
}

TEST(RemoveAllOccurrences, DeletesEveryOccurrenceSearchingFromTheStart) {
  const struct {
    const char* text;
    const char* part;
    const char* result;
  } cases[] = {
      {"\\\\ALPHA", "\\\\", "ALPHA"},
      {"\\\\SRV\\\\LAB", "\\\\", "SRVLAB"},
      {"\\\\\\ODD", "\\\\", "\\ODD"},  // three backslashes leave one
      {"\\\\\\\\", "\\\\", ""},
      {"WORKGROUP", "\\\\", "WORKGROUP"},
      {"", "\\\\", ""},
      {"abcbcd", "bc", "ad"},
      {"aabb", "ab", ""},  // removing one occurrence makes the next
      {"keep", "", "keep"},  // an empty part changes nothing (and ends)
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    RemoveAllOccurrences(text, c.part);
    EXPECT_EQ(text, c.result) << "text " << c.text << ", part " << c.part;
  }
}

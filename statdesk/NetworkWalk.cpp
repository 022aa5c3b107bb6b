/*
 * Builds a three-level tree by calling addNode for each network, domain and computer that a
 * CNetwork reads, guarding each node and list read so that one failure does not end the walk.
 */
#include "NetworkWalk.h"

#include "CNetwork.h"

bool NetworkWalk::Run(CNetwork& network, const AddNodeFunction& addNode) {
  try {
    network.GetNetworksList();
  } catch (...) {
    return false;
  }
  for (int n = 0; n < network.NetworksList.Count; ++n) {
    const std::string networkName = network.NetworksList.GetItem(n);
    // If addNode throws, networkNode stays kRoot, so this network's domains are added at the root.
    int networkNode = kRoot;
    try {
      networkNode = addNode(kRoot, networkName, kNetworkImage);
      network.GetDomainsList(networkName);
    } catch (...) {
      // The network stays as far as it got; its domains are what the list now holds.
    }
    for (int d = 0; d < network.DomainsList.Count; ++d) {
      const std::string domainName = network.DomainsList.GetItem(d);
      int domainNode = kRoot;
      try {
        domainNode = addNode(networkNode, domainName, kDomainImage);
        network.GetHostsList(networkName, domainName);
      } catch (...) {
        // As above, one level down.
      }
      // Adding a computer node is not guarded, so an exception there leaves Run.
      for (int h = 0; h < network.HostsList.Count; ++h)
        addNode(domainNode, network.HostsList.GetItem(h), kComputerImage);
    }
  }
  return true;
}

bool NetworkWalk::IsComputerText(const std::string& text) { return text.find("\\\\") != std::string::npos; }

// The browse list: the input is the browse-list file; the network's domains and the
// hosts of its first domain are read from it, or Exception is raised.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "CNetwork.h"
#include "Exception.h"
#include "FuzzEnv.h"
#include "RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    std::string path = fuzzenv::Root() + "/browse.dat";
    registry::SetString(registry::Hive::CurrentUser, "Software\\Movrani\\Tallivex", "BrowseListFile", path);
    return path;
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CNetwork network;
  try {
    network.GetDomainsList(CNetwork::kNetworkName);
    const std::string domain = network.DomainsList.Items().empty() ? "WORKGROUP" : network.DomainsList.Items()[0];
    network.GetHostsList(CNetwork::kNetworkName, domain);
  } catch (const Exception&) {
  }
  return 0;
}

// The Windows network neighbourhood as Samba's nmbd sees it, read from its browse-list
// file (never by asking the network).
//
// The file is the registry value "BrowseListFile" of Software\Movrani\Tallivex (the
// user's hive first, then the machine's); by default Samba's
// /var/cache/samba/browse.dat, or where that is missing the first that exists of
// /var/lib/samba/browse.dat and /run/samba/browse.dat.
// Each call reads the file anew and raises Exception when it cannot be read or a line
// is not of the form "NAME" hex-type "comment" "WORKGROUP".
//
// One network, "Microsoft Windows Network"; its domains are the workgroups of the file;
// the hosts of a workgroup are its servers, named "\\NAME". Lists keep the file's order.
#pragma once

#include <string>

#include "CDynamicStringsArray.h"

class CNetwork {
 public:
  static constexpr const char* kNetworkName = "Microsoft Windows Network";

  CNetwork();
  virtual ~CNetwork();

  CDynamicStringsArray NetworksList;
  CDynamicStringsArray DomainsList;
  CDynamicStringsArray HostsList;

  void GetNetworksList();
  void GetDomainsList(const std::string& network);
  void GetHostsList(const std::string& network, const std::string& domain);

  // The browse-list file in use.
  static std::string BrowseListFile();
};

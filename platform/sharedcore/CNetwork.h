// The Windows network neighbourhood as Samba's nmbd sees it, read from its browse-list
// file (never by asking the network).
//
// The file is the registry value "BrowseListFile" of Software\Movrani\Tallivex (the
// user's hive first, then the machine's); by default Samba's
// /var/cache/samba/browse.dat, or where that is missing the first that exists of
// /var/lib/samba/browse.dat and /run/samba/browse.dat.
// Each call reads the file anew and raises Exception only when the file cannot be read.
// Its lines are read as Samba's own reader tokenizes them (see ParseBrowseList): a line
// that cannot be parsed is skipped and its number kept in SkippedLines, the rest of the
// list stays usable.
//
// One network, "Microsoft Windows Network"; its domains are the workgroups of the file;
// the hosts of a workgroup are its servers, named "\\NAME". Lists keep the file's order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CDynamicStringsArray.h"

class CNetwork {
 public:
  static constexpr const char* kNetworkName = "Microsoft Windows Network";
  // nmbd marks the entries of workgroups with this server-type bit (SV_TYPE_DOMAIN_ENUM).
  static constexpr unsigned long kDomainEnum = 0x80000000ul;

  struct BrowseEntry {
    std::string name;
    unsigned long type = 0;
    std::string comment;
    std::string workgroup;
    bool operator==(const BrowseEntry&) const = default;
  };
  struct BrowseList {
    std::vector<BrowseEntry> entries;  // in the file's order
    std::vector<int> skippedLines;     // 1-based numbers of the lines that could not be parsed
  };

  // Reads the text of a browse-list file. Each line holds the fields name, server type
  // (hexadecimal), comment and workgroup, separated by blanks or tabs; a field is a run
  // of characters up to the next blank outside double quotes, the quotes themselves
  // dropped, so a quote inside a comment only joins pieces (nmbd writes every field
  // quoted, padded with blanks). A line of three fields (older nmbd versions) belongs to
  // the workgroup of the file's first workgroup entry, the one nmbd writes for its own
  // workgroup ("WORKGROUP", Samba's default, when the file has none); a workgroup
  // entry is its own workgroup. Blank lines are ignored; a line with fewer than three
  // fields, an empty name or a type that is not a hexadecimal number of at most eight
  // digits is skipped. Never raises.
  static BrowseList ParseBrowseList(std::string_view text);

  CNetwork();
  virtual ~CNetwork();

  CDynamicStringsArray NetworksList;
  CDynamicStringsArray DomainsList;
  CDynamicStringsArray HostsList;
  // Lines of the file skipped by the last call, and the file that call read.
  std::vector<int> SkippedLines;
  std::string ListFile;

  void GetNetworksList();
  void GetDomainsList(const std::string& network);
  void GetHostsList(const std::string& network, const std::string& domain);

  // The browse-list file in use.
  static std::string BrowseListFile();

 private:
  std::vector<BrowseEntry> ReadBrowseList();
};

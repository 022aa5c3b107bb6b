#include "CNetwork.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "Exception.h"
#include "RegistryStore.h"
#include "StringUtils.h"

namespace {

const char kSettingsKey[] = "Software\\Movrani\\Tallivex";
const char kSettingValue[] = "BrowseListFile";
// nmbd marks the entries of workgroups with this server-type bit (SV_TYPE_DOMAIN_ENUM).
constexpr unsigned long kDomainEnum = 0x80000000ul;

struct BrowseEntry {
  std::string name;
  unsigned long type = 0;
  std::string comment;
  std::string workgroup;
};

bool ReadQuoted(const std::string& line, size_t* pos, std::string* out) {
  while (*pos < line.size() && (line[*pos] == ' ' || line[*pos] == '\t')) ++*pos;
  if (*pos >= line.size() || line[*pos] != '"') return false;
  size_t end = line.find('"', *pos + 1);
  if (end == std::string::npos) return false;
  *out = line.substr(*pos + 1, end - *pos - 1);
  *pos = end + 1;
  return true;
}

std::vector<BrowseEntry> ReadBrowseList() {
  std::string file = CNetwork::BrowseListFile();
  std::ifstream in(file);
  if (!in) throw Exception("Cannot read the browse list " + file + ": " + std::strerror(errno));
  std::vector<BrowseEntry> entries;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    BrowseEntry e;
    size_t pos = 0;
    bool ok = ReadQuoted(line, &pos, &e.name);
    if (ok) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      char* end = nullptr;
      e.type = std::strtoul(line.c_str() + pos, &end, 16);
      ok = end != line.c_str() + pos;
      if (ok) pos = static_cast<size_t>(end - line.c_str());
    }
    ok = ok && ReadQuoted(line, &pos, &e.comment) && ReadQuoted(line, &pos, &e.workgroup);
    if (!ok || e.name.empty())
      throw Exception("The browse list " + file + " is damaged at line " + std::to_string(lineNo));
    entries.push_back(e);
  }
  return entries;
}

bool IsOurNetwork(const std::string& network) { return STRINGS_IDENTICAL_NO_CASE(network, CNetwork::kNetworkName); }

}  // namespace

CNetwork::CNetwork() = default;

CNetwork::~CNetwork() = default;

std::string CNetwork::BrowseListFile() {
  for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
    try {
      if (auto v = registry::GetString(hive, kSettingsKey, kSettingValue); v && !v->empty()) return *v;
    } catch (const std::exception&) {
    }
  }
  // Samba's cache folder first (its place for the file); older set-ups kept it in the
  // state or lock folder.
  static const char* const kDefaults[] = {"/var/cache/samba/browse.dat", "/var/lib/samba/browse.dat",
                                          "/run/samba/browse.dat"};
  for (const char* path : kDefaults) {
    struct stat st{};
    if (::stat(path, &st) == 0) return path;
  }
  return kDefaults[0];
}

void CNetwork::GetNetworksList() {
  NetworksList.ClearItems();
  ReadBrowseList();  // the network exists only when its browse list can be read
  NetworksList.AddItem(kNetworkName);
}

void CNetwork::GetDomainsList(const std::string& network) {
  DomainsList.ClearItems();
  std::vector<BrowseEntry> entries = ReadBrowseList();
  if (!IsOurNetwork(network)) return;
  for (const BrowseEntry& e : entries) {
    if (!(e.type & kDomainEnum)) continue;
    bool seen = false;
    for (const std::string& d : DomainsList.Items()) seen = seen || STRINGS_IDENTICAL_NO_CASE(d, e.name);
    if (!seen) DomainsList.AddItem(e.name);
  }
}

void CNetwork::GetHostsList(const std::string& network, const std::string& domain) {
  HostsList.ClearItems();
  std::vector<BrowseEntry> entries = ReadBrowseList();
  if (!IsOurNetwork(network)) return;
  for (const BrowseEntry& e : entries) {
    if ((e.type & kDomainEnum) || !STRINGS_IDENTICAL_NO_CASE(e.workgroup, domain)) continue;
    std::string host = "\\\\" + e.name;
    bool seen = false;
    for (const std::string& h : HostsList.Items()) seen = seen || STRINGS_IDENTICAL_NO_CASE(h, host);
    if (!seen) HostsList.AddItem(host);
  }
}

/*
 * Turns the text of a Samba browse-list file into entries and answers CNetwork's network, domain
 * and host questions from it. Every Get method clears its list and then calls ReadBrowseList,
 * which finds the file through BrowseListFile, parses it with ParseBrowseList and records
 * SkippedLines and ListFile. ParseBrowseList works on text alone, so it can run without the file.
 * The tokenizing helpers follow Samba's field rules, and network and name comparisons go through
 * STRINGS_IDENTICAL_NO_CASE.
 */
#include "CNetwork.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Exception.h"
#include "RegistryStore.h"
#include "StringUtils.h"

namespace {

const char kSettingsKey[] = "Software\\Movrani\\Tallivex";
const char kSettingValue[] = "BrowseListFile";
// Samba's default workgroup, for servers of a three-field line in a file without any
// workgroup entry.
const char kDefaultWorkgroup[] = "WORKGROUP";

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next field of a line from pos, as Samba's next_token reads it: leading separators
// skipped, then characters up to a separator outside double quotes, the quotes dropped.
// False when only separators are left.
bool NextField(std::string_view line, size_t* pos, std::string* out) {
  while (*pos < line.size() && IsSeparator(line[*pos])) ++*pos;
  if (*pos >= line.size()) return false;
  out->clear();
  bool quoted = false;
  // A quote toggles quoting and is not copied, so "\"my pc\"" yields my pc and a"b c"d yields ab
  // cd.
  for (; *pos < line.size() && (quoted || !IsSeparator(line[*pos])); ++*pos) {
    if (line[*pos] == '"')
      quoted = !quoted;
    else
      out->push_back(line[*pos]);
  }
  return true;
}

bool ParseType(const std::string& text, unsigned long* type) {
  std::string_view digits = text;
  // The "0x" prefix is optional; "0x" alone is not stripped and then fails on 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  // At most eight hex digits keep the value within 32 bits.
  if (digits.empty() || digits.size() > 8) return false;
  unsigned long value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned long>(d);
  }
  *type = value;
  return true;
}

bool IsOurNetwork(const std::string& network) { return STRINGS_IDENTICAL_NO_CASE(network, CNetwork::kNetworkName); }

}  // namespace

CNetwork::BrowseList CNetwork::ParseBrowseList(std::string_view text) {
  BrowseList list;
  std::vector<size_t> withoutWorkgroup;
  std::string ownWorkgroup;
  int lineNo = 0;
  // The <= bound also reads a last line with no newline; a trailing newline yields one final empty
  // line, which counts as blank.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    size_t pos = 0;
    BrowseEntry e;
    std::string type;
    // A line holding only separators counts toward the line numbers but is not listed as skipped.
    if (!NextField(line, &pos, &e.name)) continue;  // a blank line
    if (e.name.empty() || !NextField(line, &pos, &type) || !ParseType(type, &e.type) ||
        !NextField(line, &pos, &e.comment)) {
      list.skippedLines.push_back(lineNo);
      continue;
    }
    const bool isWorkgroup = (e.type & kDomainEnum) != 0;
    // Only the first workgroup entry sets the default, whatever workgroups come later.
    if (isWorkgroup && ownWorkgroup.empty()) ownWorkgroup = e.name;
    if (!NextField(line, &pos, &e.workgroup)) {
      if (isWorkgroup)
        e.workgroup = e.name;
      else
        withoutWorkgroup.push_back(list.entries.size());
    }
    list.entries.push_back(std::move(e));
  }
  if (ownWorkgroup.empty()) ownWorkgroup = kDefaultWorkgroup;
  // With no workgroup entry at all, three-field servers get "WORKGROUP".
  for (size_t i : withoutWorkgroup) list.entries[i].workgroup = ownWorkgroup;
  return list;
}

std::vector<CNetwork::BrowseEntry> CNetwork::ReadBrowseList() {
  // ListFile is set and SkippedLines cleared before any throw, so after a failed read they name
  // the file tried and hold nothing.
  ListFile = BrowseListFile();
  SkippedLines.clear();
  // Binary mode keeps '\r', which NextField treats as a separator.
  std::ifstream in(ListFile, std::ios::binary);
  if (!in) throw Exception("Cannot read the browse list " + ListFile + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read the browse list " + ListFile + ": " + std::strerror(errno));
  BrowseList list = ParseBrowseList(text.str());
  SkippedLines = std::move(list.skippedLines);
  return std::move(list.entries);
}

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
  // When no default exists, the first path is returned so that the read error names it.
  return kDefaults[0];
}

void CNetwork::GetNetworksList() {
  NetworksList.ClearItems();
  // If the file cannot be read this throws, leaving NetworksList empty.
  ReadBrowseList();  // the network exists only when its browse list can be read
  NetworksList.AddItem(kNetworkName);
}

void CNetwork::GetDomainsList(const std::string& network) {
  DomainsList.ClearItems();
  std::vector<BrowseEntry> entries = ReadBrowseList();
  // The file is read before the name is checked, so an unreadable file raises even for another
  // network's name.
  if (!IsOurNetwork(network)) return;
  for (const BrowseEntry& e : entries) {
    if (!(e.type & kDomainEnum)) continue;
    bool seen = false;
    // Names that differ only in case are listed once, in the form they first appear.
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
    // The literal gives two backslashes, so host "PC1" is listed as \\PC1.
    std::string host = "\\\\" + e.name;
    bool seen = false;
    for (const std::string& h : HostsList.Items()) seen = seen || STRINGS_IDENTICAL_NO_CASE(h, host);
    if (!seen) HostsList.AddItem(host);
  }
}

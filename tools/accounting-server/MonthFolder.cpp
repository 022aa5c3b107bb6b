/*
 * Finds the month databases in one folder by parsing each entry's name into year, month and an
 * extension rank, and keeps for each month only the regular file with the lowest rank. List reads
 * the directory afresh on every call, and Find goes through List, so each lookup sees files added
 * or removed since the last one. Two helpers compare names ignoring case and read fixed-width runs
 * of digits.
 */
#include "MonthFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

#include "Exception.h"

namespace {

// Lengths must match first; each byte is lowered as unsigned char so bytes above 127 never reach
// tolower as negative values.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Reads exactly count decimal digits from position at, e.g. "2024" gives 2024; it fails when the
// string ends early or a non-digit appears, leaving *value untouched.
bool Digits(const std::string& s, size_t at, size_t count, int* value) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

// Trailing slashes are dropped but one character is always kept, so "data//" becomes "data" and
// "/" stays "/".
MonthFolder::MonthFolder(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

bool MonthFolder::ParseName(const std::string& name, int* year, int* month, int* rank) {
  // "Tallivex-" YYYY "-" MM "." ext
  static const char* const kExtensions[] = {"db", "mdb", "accdb"};
  const std::string prefix = "tallivex-";
  // Prefix, four-digit year, dash, two-digit month and dot take 8 characters after the prefix, and
  // the shortest extension takes 2, so the indexing below stays in range.
  if (name.size() < prefix.size() + 8 + 2) return false;
  if (!EqualNoCase(name.substr(0, prefix.size()), prefix.c_str())) return false;
  size_t at = prefix.size();
  int y = 0, m = 0;
  if (!Digits(name, at, 4, &y) || name[at + 4] != '-' || !Digits(name, at + 5, 2, &m) || name[at + 7] != '.')
    return false;
  if (m < 1 || m > 12) return false;
  std::string ext = name.substr(at + 8);
  // The rank is the index in kExtensions, e.g. an extension "MDB" matches index 1 and gets rank 1;
  // List prefers lower ranks.
  for (int r = 0; r < 3; ++r) {
    if (EqualNoCase(ext, kExtensions[r])) {
      *year = y;
      *month = m;
      *rank = r;
      return true;
    }
  }
  return false;
}

std::vector<MonthFile> MonthFolder::List() const {
  DIR* dir = opendir(folder_.c_str());
  if (!dir) throw Exception("Can't read the data folder " + folder_ + ": " + std::strerror(errno) + ".");
  // Keyed by (year, month), so the map, and therefore the returned vector, runs in year then month
  // order.
  std::map<std::pair<int, int>, std::pair<int, MonthFile>> best;  // (year, month) -> (rank, file)
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    int year, month, rank;
    if (!ParseName(name, &year, &month, &rank)) continue;
    MonthFile file;
    file.year = year;
    file.month = month;
    file.name = name;
    file.path = folder_ + "/" + name;
    struct stat st {};
    // lstat: a link is not a regular file and is not served.
    if (lstat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    file.size = static_cast<uint64_t>(st.st_size);
    auto key = std::make_pair(year, month);
    auto it = best.find(key);
    // Within one rank, the byte-wise smaller name wins (e.g. ".DB" before ".db"), so the choice
    // does not depend on readdir order.
    if (it == best.end() || rank < it->second.first || (rank == it->second.first && name < it->second.second.name))
      best[key] = {rank, file};
  }
  closedir(dir);
  std::vector<MonthFile> files;
  for (auto& [key, value] : best) files.push_back(value.second);
  return files;
}

std::optional<MonthFile> MonthFolder::Find(int year, int month) const {
  for (const MonthFile& file : List()) {
    if (file.year == year && file.month == month) return file;
  }
  return std::nullopt;
}

/*
 * Parses a connection string of "key=value" pieces split by ";" into a map, keyed by the trimmed,
 * lowercased key. A value may be quoted with " or ', and a doubled quote inside stands for one
 * quote. Value looks a key up without case, DataSource requires "Data Source", and Quote writes a
 * value so that this parser reads it back unchanged.
 */
#include "AdoConnectionString.h"

#include <algorithm>
#include <cctype>

#include "Exception.h"

namespace {
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

AdoConnectionString::AdoConnectionString(const std::string& text) : text_(text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // A ";" before the next "=" means the piece has no "="; for example "junk;a=1" skips "junk".
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      // a piece without "=": skipped
      if (semi == std::string::npos) break;
      i = semi + 1;
      continue;
    }
    std::string key = Lower(Trim(text.substr(i, eq - i)));
    size_t v = eq + 1;
    while (v < n && (text[v] == ' ' || text[v] == '\t')) ++v;
    std::string value;
    if (v < n && (text[v] == '"' || text[v] == '\'')) {
      char q = text[v];
      size_t p = v + 1;
      while (p < n) {
        if (text[p] == q) {
          if (p + 1 < n && text[p + 1] == q) {  // doubled quote stands for one
            value += q;
            p += 2;
            continue;
          }
          break;
        }
        value += text[p++];
      }
      // Anything after the closing quote up to the next ";" is dropped: in a="x;y" z;b=1 the key a
      // gets x;y.
      size_t next = text.find(';', p);
      i = next == std::string::npos ? n : next + 1;
    } else {
      size_t end = text.find(';', v);
      // Unquoted values lose their outer spaces and tabs.
      value = Trim(text.substr(v, (end == std::string::npos ? n : end) - v));
      i = end == std::string::npos ? n : end + 1;
    }
    // A key given twice keeps its last value; a piece with an empty key, such as "=x", is ignored.
    if (!key.empty()) values_[key] = value;
  }
}

std::string AdoConnectionString::Value(const std::string& key) const {
  auto it = values_.find(Lower(key));
  return it == values_.end() ? std::string() : it->second;
}

std::string AdoConnectionString::DataSource() const {
  std::string path = Value("Data Source");
  if (path.empty()) throw Exception("Connection string names no Data Source: \"" + text_ + "\"");
  return path;
}

std::string AdoConnectionString::Quote(const std::string& value) {
  // Edge spaces force quoting because the parser trims unquoted values.
  bool needs = value.find_first_of(";\"'") != std::string::npos ||
               (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needs) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

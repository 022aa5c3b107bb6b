/*
 * Reads and parses language files. Load reads the whole file as bytes and hands it to Parse. Parse
 * strips a UTF-8 byte order mark, rejects text that is not valid UTF-8, and walks the lines. It
 * tracks the current section, fills the language fields from [Language], fills the id-to-text map
 * from [Strings], and copies every key into its section map. Any bad line throws Exception with
 * the file name and line number. FormSection then gives the localizer one form's key/value pairs.
 */
#include "LanguageFile.h"

#include <QString>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Exception.h"

namespace {

// Strips only spaces and tabs; an all-blank string gives "", and "  ab\t" gives "ab".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Only the escapes "\n" and "\\" are decoded. Any other backslash, and a lone backslash at the
// end, is copied as it is, so "a\tb" keeps its backslash.
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (s[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool IsUtf8(const std::string& text) {
  QString decoded = QString::fromUtf8(text);
  // Invalid byte sequences are replaced while decoding, so re-encoding gives back the same bytes
  // only when the input was valid UTF-8.
  return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool ParseNumber(const std::string& text, uint32_t* out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets strtoul read "0x0407" as hex (1031), a leading 0 as octal, and other digits as
  // decimal.
  unsigned long v = std::strtoul(t.c_str(), &end, 0);
  // Rejects overflow, any trailing character after the number, and values above 32 bits.
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

LanguageFile LanguageFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot read the language file \"" + path + "\".");
  std::ostringstream text;
  text << in.rdbuf();
  // bad() catches a read error during the copy; opening failures were already caught above.
  if (in.bad()) throw Exception("Cannot read the language file \"" + path + "\".");
  LanguageFile file = Parse(text.str(), path);
  file.path_ = path;
  return file;
}

LanguageFile LanguageFile::Parse(const std::string& input, const std::string& name) {
  std::string text = input;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (!IsUtf8(text)) throw Exception("The language file \"" + name + "\" is not UTF-8 text.");

  LanguageFile file;
  file.path_ = name;
  bool haveLanguage = false;
  bool haveLcid = false;
  std::string section;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // getline splits on LF only, so a trailing CR from CRLF files is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
    if (trimmed.front() == '[') {
      // The size check rejects "[]". A name such as "[ ]" passes but trims to an empty section, so
      // any key line under it is later rejected by the section.empty() test.
      if (trimmed.back() != ']' || trimmed.size() < 3)
        throw Exception("The language file \"" + name + "\" has a bad section name in line " +
                        std::to_string(number) + ".");
      section = Trim(trimmed.substr(1, trimmed.size() - 2));
      if (section == "Language") haveLanguage = true;
      // Creates the section even if no keys follow, so FormSection finds it and returns it empty.
      file.sections_[section];
      continue;
    }
    // The '=' is searched in the untrimmed line; leading blanks before the key do not matter
    // because the key is trimmed afterwards.
    size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty() || Trim(line.substr(0, eq)).empty())
      throw Exception("The language file \"" + name + "\" has an unreadable line " + std::to_string(number) + ".");
    std::string key = Trim(line.substr(0, eq));
    // The value is not trimmed here, so blanks after '=' are kept; only the three [Language]
    // fields below are trimmed.
    std::string value = Unescape(line.substr(eq + 1));
    if (section == "Language") {
      if (key == "EnglishName") {
        file.englishName_ = Trim(value);
      } else if (key == "NativeName") {
        file.nativeName_ = Trim(value);
      } else if (key == "LCID") {
        // An LCID of 0 is rejected like a parse failure, so a loaded file always has a nonzero
        // LCID.
        if (!ParseNumber(value, &file.lcid_) || file.lcid_ == 0)
          throw Exception("The language file \"" + name + "\" has a bad LCID in line " + std::to_string(number) + ".");
        haveLcid = true;
      }
    } else if (section == "Strings") {
      uint32_t id = 0;
      // Ids must be numbers from 0 to 0xFFFF; a repeated id keeps the last value.
      if (!ParseNumber(key, &id) || id > 0xFFFF)
        throw Exception("The language file \"" + name + "\" has a bad string id in line " +
                        std::to_string(number) + ".");
      file.strings_[static_cast<int>(id)] = value;
    }
    // Every key is also kept in its own section, including [Language] and [Strings].
    file.sections_[section][key] = value;
  }
  // A file needs both the section and an LCID line; a [Language] section without an LCID still
  // fails.
  if (!haveLanguage || !haveLcid)
    throw Exception("The language file \"" + name + "\" has no [Language] section with an LCID.");
  return file;
}

const LanguageFile::Section& LanguageFile::FormSection(const std::string& name) const {
  // A static empty map lets a missing section be returned by reference.
  static const Section empty;
  auto it = sections_.find(name);
  return it == sections_.end() ? empty : it->second;
}

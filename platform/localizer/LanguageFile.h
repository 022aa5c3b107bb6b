// A language file "*.lng": UTF-8 text in INI form.
//
//   [Language]
//   EnglishName=German
//   NativeName=Deutsch
//   LCID=0x0407              (hexadecimal with 0x, or decimal)
//   [Strings]
//   65531=Nachricht erfolgreich gesendet!
//   [TfWirepost]             (one section per form class)
//   Button1.Caption=Senden
//   Memo1.Lines=first line\nsecond line
//
// Lines starting with ';' or '#' and blank lines are comments. A key runs to the first
// '=' and is trimmed; the value is everything after it, blanks included (only a CR at
// the end of the line is dropped). In values "\n" stands for a line break and "\\" for
// a backslash. A UTF-8 byte order mark at the start is skipped. Later keys replace
// earlier ones of the same name.
//
// Load raises Exception naming the file (and line) when the file cannot be read, is not
// UTF-8, has a line that is none of the above, or lacks a [Language] section with a
// valid LCID.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class LanguageFile {
 public:
  using Section = std::map<std::string, std::string>;

  static LanguageFile Load(const std::string& path);
  static LanguageFile Parse(const std::string& text, const std::string& nameForErrors);

  const std::string& Path() const { return path_; }
  const std::string& EnglishName() const { return englishName_; }
  const std::string& NativeName() const { return nativeName_; }
  uint32_t Lcid() const { return lcid_; }

  // The resource strings by id.
  const std::map<int, std::string>& Strings() const { return strings_; }
  // A section by name (an empty one when absent).
  const Section& FormSection(const std::string& name) const;

 private:
  std::string path_;
  std::string englishName_;
  std::string nativeName_;
  uint32_t lcid_ = 0;
  std::map<int, std::string> strings_;
  std::map<std::string, Section> sections_;
};

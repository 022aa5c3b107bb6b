// Reading and writing registry text in the "Windows Registry Editor Version 5.00" format.
//
// Parse accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with a byte-order
// mark, LF or CR LF line ends, "; comments", blank lines, "[KEY]" and "[-KEY]" blocks,
// value lines "name"="text", "name"=dword:XXXXXXXX, "name"=hex:xx,.. (with "\" line
// continuations), hex(1)/hex(2) as text, hex(0)/hex(3) as bytes, and "name"=- deletions.
// Anything else, a NUL or a byte that is not UTF-8 text included, raises RegTextError
// naming the source, the line and the kind of fault: a fault on an unfinished last line
// (no line end after it) is the text being cut short.
//
// Format writes keys in the order given; values in their order, "@" for the default value.
// Text values holding control characters are written as hex(1) (UTF-16LE bytes) so that
// every value stays on its own line.
#pragma once

#include <string>
#include <vector>

#include "Exception.h"
#include "RegistryStore.h"

namespace registry {

// What kind of fault a registry text has, for telling a user in plain words.
enum class RegTextFault {
  NotASetting,  // a line that is no key, value or comment line of the format
  NotText,      // a NUL or a byte that is not UTF-8 text
  CutShort,     // the text ends inside a line that it does not finish
  NoHeader,     // the first line is not the format's header line
};

// A registry text that cannot be read: where and what.
class RegTextError : public Exception {
 public:
  RegTextError(const std::string& source, int line, const std::string& what,
               RegTextFault fault = RegTextFault::NotASetting)
      : Exception("Registry file " + source + ", line " + std::to_string(line) + ": " + what),
        source_(source), line_(line), what_(what), fault_(fault) {}
  const std::string& Source() const { return source_; }
  int Line() const { return line_; }
  // The fault alone, without source and line.
  const std::string& What() const { return what_; }
  RegTextFault Fault() const { return fault_; }

 private:
  std::string source_;
  int line_;
  std::string what_;
  RegTextFault fault_;
};

struct RegBlock {
  std::string fullPath;                    // as written, e.g. "HKEY_CURRENT_USER\\Software\\X"
  bool removeKey = false;                  // "[-KEY]"
  std::vector<Value> values;               // set, in file order
  std::vector<std::string> removedValues;  // "name"=-
  int line = 0;                            // line of the block's header
};

class RegText {
 public:
  // source names the text in error messages (a file path).
  static std::vector<RegBlock> Parse(const std::string& bytes, const std::string& source);

  // The whole file: header line, blank line, then each block followed by a blank line.
  // eol is "\n" or "\r\n".
  static std::string Format(const std::vector<RegBlock>& blocks, const std::string& eol);

  // UTF-8 <-> UTF-16LE with a byte-order mark.
  static std::string ToUtf16Le(const std::string& utf8);
  static std::string FromUtf16Le(const std::string& bytes, const std::string& source);

  static constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
};

}  // namespace registry

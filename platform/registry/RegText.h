// Reading and writing registry text in the "Windows Registry Editor Version 5.00" format.
//
// Parse accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with a byte-order
// mark, LF or CR LF line ends, "; comments", blank lines, "[KEY]" and "[-KEY]" blocks,
// value lines "name"="text", "name"=dword:XXXXXXXX, "name"=hex:xx,.. (with "\" line
// continuations), hex(1)/hex(2) as text, hex(0)/hex(3) as bytes, and "name"=- deletions.
// Anything else, a NUL or a byte that is not UTF-8 text included, raises RegTextError
// naming the source and the line.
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

// A registry text that cannot be read: where and what.
class RegTextError : public Exception {
 public:
  RegTextError(const std::string& source, int line, const std::string& what)
      : Exception("Registry file " + source + ", line " + std::to_string(line) + ": " + what),
        source_(source), line_(line), what_(what) {}
  const std::string& Source() const { return source_; }
  int Line() const { return line_; }
  // The fault alone, without source and line.
  const std::string& What() const { return what_; }

 private:
  std::string source_;
  int line_;
  std::string what_;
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

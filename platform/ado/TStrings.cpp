/*
 * Holds lines of text and calls OnChange once after every Clear, Add or SetText, when a callback
 * is set.
 */
#include "TStrings.h"

#include "Exception.h"

void TStrings::Clear() {
  lines_.clear();
  Changed();
}

void TStrings::Add(const std::string& line) {
  lines_.push_back(line);
  Changed();
}

const std::string& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return lines_[static_cast<size_t>(index)];
}

// Each line, the last one included, ends with '\n'.
std::string TStrings::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines_.push_back(text.substr(start));
      break;
    }
    lines_.push_back(text.substr(start, end - start));
    // CRLF counts as one break, and a lone CR or LF counts as one each: "a\r\nb\n\nc" gives "a",
    // "b", "" and "c". A final break adds no empty line.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  Changed();
}

void TStrings::Changed() {
  if (OnChange) OnChange();
}

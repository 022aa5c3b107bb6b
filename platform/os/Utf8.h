// Small UTF-8 helpers: appending a code point, cutting a text to a byte limit.
#pragma once

#include <cstddef>
#include <string>

inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text cut to at most maxBytes bytes, never inside a UTF-8 sequence: a sequence that
// the limit (or the end of the text) cuts short is dropped whole.
inline std::string Utf8Prefix(const std::string& text, size_t maxBytes) {
  size_t cut = text.size() < maxBytes ? text.size() : maxBytes;
  size_t lead = cut;
  // Back to the first byte of the last sequence (at most three continuation bytes).
  while (lead > 0 && cut - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (lead - 1 + length > cut) cut = lead - 1;
  }
  return text.substr(0, cut);
}

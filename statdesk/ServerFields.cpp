/*
 * Parses the texts of the server window's port fields. Trim strips bytes up to space,
 * ConnectionPort accepts only a trimmed decimal port, and StrToInt parses signed decimal or hex
 * values; each returns nothing on bad input.
 */
#include "ServerFields.h"

#include <cctype>

// Every byte at or below space counts as blank, so tabs, newlines and NUL go too; an all-blank
// text becomes empty.
std::string ServerFields::Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::optional<int> ServerFields::ConnectionPort(const std::string& raw) {
  const std::string text = Trim(raw);
  // Five digits at most (99999) keep the int from overflowing before the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

std::optional<int32_t> ServerFields::StrToInt(const std::string& raw) {
  // Only spaces are skipped here, not tabs.
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  bool negative = false;
  if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) {
    negative = raw[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < raw.size() && raw[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < raw.size() && raw[i] == '0' && (raw[i + 1] == 'x' || raw[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A text that is empty, or has a sign or prefix with no digits after it, fails.
  if (i >= raw.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < raw.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[i])));
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps the int64 from overflowing.
    if (value > (int64_t{1} << 32)) return std::nullopt;
  }
  if (base == 16) {
    if (value > 0xFFFFFFFFLL) return std::nullopt;
    const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
    // Hex wraps: "$FFFFFFFF" gives -1, and "-$1" is negated in unsigned arithmetic, also giving
    // -1.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
  }
  if (negative) value = -value;
  // "-2147483648" passes after negation, while "2147483648" fails.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

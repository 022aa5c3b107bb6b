// One value of a result row: null, an integer, a floating value, a text (UTF-8)
// or bytes of a binary column.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

struct TBlobValue {
  std::string Bytes;
  bool operator==(const TBlobValue&) const = default;
};

using TFieldValue = std::variant<std::monostate, int64_t, double, std::string, TBlobValue>;

inline bool IsNullValue(const TFieldValue& v) { return std::holds_alternative<std::monostate>(v); }

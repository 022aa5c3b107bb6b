// The rules for the texts of the server and port fields of the main window.
//
// Trim removes leading and trailing blanks and control characters. A port text for a
// connection must be a whole decimal number from 1 to 65535 once trimmed. The stored
// port follows the run-time library's StrToInt: leading blanks, an optional sign,
// decimal or "$"/"0x" hex (hex wraps to the signed value), within the 32-bit range,
// nothing after the number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ServerFields {
 public:
  static std::string Trim(const std::string& text);
  // The port for a connection, or nothing when the text is not a valid port.
  static std::optional<int> ConnectionPort(const std::string& text);
  // The value StrToInt gives, or nothing when it would fail.
  static std::optional<int32_t> StrToInt(const std::string& text);
};

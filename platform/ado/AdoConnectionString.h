// Reads an ADO connection string: "key=value" pairs separated by ";", keys
// case-insensitive, values optionally in double or single quotes (which may then hold
// ";"). Only Data Source is used by this layer; the other keys are accepted.
#pragma once

#include <map>
#include <string>

class AdoConnectionString {
 public:
  explicit AdoConnectionString(const std::string& text);

  // The value of a key (case-insensitive), "" when absent.
  std::string Value(const std::string& key) const;
  // Data Source; Exception naming the string when it is missing.
  std::string DataSource() const;

  // Quotes a value for a connection string when it holds ";", quotes or blanks at its ends.
  static std::string Quote(const std::string& value);

 private:
  std::string text_;
  std::map<std::string, std::string> values_;  // keys lower-cased
};

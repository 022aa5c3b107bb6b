// The run-time library's exception class: every failure that a caller is meant to
// handle is raised as an Exception (or a class derived from it) with a message.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

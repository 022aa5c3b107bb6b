// One parameter of a query: its name ("" for a "?" marker) and the value that is
// bound when the query opens. A parameter without a value makes Open fail.
#pragma once

#include <cstdint>
#include <string>

#include "TFieldValue.h"

class TParameter {
 public:
  explicit TParameter(std::string name = {}) : Name(std::move(name)) {}

  std::string Name;

  void SetValue(const std::string& text) { value_ = text; assigned_ = true; }
  void SetValue(const char* text) { SetValue(std::string(text)); }
  void SetValue(int64_t number) { value_ = number; assigned_ = true; }
  void SetValue(int number) { SetValue(static_cast<int64_t>(number)); }
  void SetValue(double number) { value_ = number; assigned_ = true; }
  void SetNull() { value_ = std::monostate{}; assigned_ = true; }
  void Unassign() { value_ = std::monostate{}; assigned_ = false; }

  const TFieldValue& Value() const { return value_; }
  bool Assigned() const { return assigned_; }

 private:
  TFieldValue value_;
  bool assigned_ = false;
};

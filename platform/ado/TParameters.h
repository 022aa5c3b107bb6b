// The parameters of a query, in the order of their markers in the SQL text.
// The query rebuilds the list whenever its SQL text changes: one parameter per "?"
// (bound by position) and one per distinct ":name" (bound by name; every marker of
// that name takes its value). Markers inside quotes, brackets and comments are text.
// Values of named parameters that survive a change are kept; set values after the SQL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TParameter.h"

class TParameters {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParameter* Items(int index);              // throws Exception out of range
  const TParameter* Items(int index) const;  // throws Exception out of range
  TParameter* operator[](int index) { return Items(index); }
  TParameter* FindParam(const std::string& name);    // case-insensitive; null when absent
  TParameter* ParamByName(const std::string& name);  // throws Exception when absent
  TParameter* AddParameter(const std::string& name = {});
  void Clear();

 private:
  std::vector<std::unique_ptr<TParameter>> items_;
};

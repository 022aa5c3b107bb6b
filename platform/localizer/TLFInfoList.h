// The localizer's language list: the usable language files of the language folder, in
// file-name order, indexed from 0.
#pragma once

#include <vector>

#include "TLFInfo.h"

class TLFInfoList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // index from 0 to Count() - 1.
  const TLFInfo& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  const TLFInfo& Items(int index) const { return (*this)[index]; }

  void Clear() { items_.clear(); }
  void Add(TLFInfo info) { items_.push_back(std::move(info)); }

 private:
  std::vector<TLFInfo> items_;
};

// A growable list of zero-terminated texts with a public count.
#pragma once

#include <string>
#include <vector>

class CDynamicStringsArray {
 public:
  int Count = 0;  // number of items, kept equal to the list's size

  const char* GetItem(int index) const { return items_.at(static_cast<size_t>(index)).c_str(); }
  const char* operator[](int index) const { return GetItem(index); }
  void AddItem(const std::string& text) {
    items_.push_back(text);
    Count = static_cast<int>(items_.size());
  }
  void ClearItems() {
    items_.clear();
    Count = 0;
  }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

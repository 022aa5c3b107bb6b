// A collection of automation items that one parent owns: Add makes a new item,
// Count and Items list them in the order they were added.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Exception.h"

template <typename T>
class TOpExcelItems {
 public:
  explicit TOpExcelItems(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

  T* Add() {
    items_.push_back(make_());
    return items_.back().get();
  }
  int Count() const { return static_cast<int>(items_.size()); }
  T* Items(int index) const {
    if (index < 0 || index >= Count()) throw Exception("Item index out of range");
    return items_[static_cast<size_t>(index)].get();
  }

 private:
  std::function<std::unique_ptr<T>()> make_;
  std::vector<std::unique_ptr<T>> items_;
};

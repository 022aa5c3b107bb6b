// Lines of text, as a query's SQL is held: Clear, Add, Text, Count.
// A change calls OnChange (the query uses it to close and re-read its parameters).
#pragma once

#include <functional>
#include <string>
#include <vector>

class TStrings {
 public:
  void Clear();
  void Add(const std::string& line);
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& Strings(int index) const;  // throws Exception out of range
  const std::string& operator[](int index) const { return Strings(index); }
  // The lines joined, each followed by a line feed.
  std::string Text() const;
  // Replaces all lines by the text split at line breaks.
  void SetText(const std::string& text);

  std::function<void()> OnChange;

 private:
  void Changed();
  std::vector<std::string> lines_;
};

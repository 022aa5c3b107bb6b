#include "RemoveAllOccurrences.h"

void RemoveAllOccurrences(std::string& text, const std::string& part) {
  if (part.empty()) return;  // an empty part "occurs" everywhere and would never end
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part)) text.erase(at, part.size());
}

// Deletes every occurrence of a part from a text, in place: the first occurrence is
// removed and the search starts again from the beginning, until the part no longer
// occurs. So with the part "\\" three backslashes in a row leave one. An empty part
// changes nothing.
#pragma once

#include <string>

void RemoveAllOccurrences(std::string& text, const std::string& part);

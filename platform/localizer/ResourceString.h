// A resource string: an id of the program's string table and its built-in text.
// LoadResString gives the text of the language in force at the moment of the call, so
// a language switch reaches every later use.
#pragma once

#include <string>

struct ResourceString {
  int Id;
  const char* Text;  // the built-in text
};

std::string LoadResString(const ResourceString& resource);

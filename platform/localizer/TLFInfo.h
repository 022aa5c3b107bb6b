// One entry of the localizer's language list: a language file found in the language
// folder and what its [Language] section says about it.
#pragma once

#include <cstdint>
#include <string>

struct TLFInfo {
  std::string EnglishName;  // may be empty
  std::string NativeName;   // may be empty
  uint32_t LCID = 0;        // Windows locale identifier, e.g. 0x0407
  std::string FileName;     // full path of the language file
};

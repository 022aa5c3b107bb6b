// Language files: any bytes either parse or raise Exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Exception.h"
#include "LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    LanguageFile::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.lng");
  } catch (const Exception&) {
  }
  return 0;
}

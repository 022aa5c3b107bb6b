// Registry text: any bytes either parse or raise Exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Exception.h"
#include "RegText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    registry::RegText::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg");
  } catch (const Exception&) {
  }
  return 0;
}

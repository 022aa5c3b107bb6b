// Call stacks for crash logs: raw frame addresses, the modules they lie in, and the
// frames named with function, source file and line from the modules' debug information
// (elfutils libdw). The names can be made after the process is gone, from the modules'
// load addresses alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoadedModule {
  uintptr_t Base = 0;  // where the module's first segment (file offset 0) is mapped
  std::string Path;
};

class CallStack {
 public:
  // The return addresses of the calling thread, the caller of Capture first.
  static std::vector<uintptr_t> Capture(int skip = 0);

  // The modules of a memory map text (/proc/<pid>/maps): one per file mapped from
  // offset 0, in map order.
  static std::vector<LoadedModule> ModulesFromMaps(const std::string& maps);
  static std::vector<LoadedModule> ModulesOfThisProcess();

  // One line per frame: "  #N 0xADDRESS function (file:line) [module]". The first frame
  // is the exact instruction when firstIsExact (a fault), else every frame is a return
  // address and named by the call before it.
  // A C++ symbol or type name as written in the source; other names as they are.
  static std::string Demangle(const char* name);

  static std::string Describe(const std::vector<uintptr_t>& frames, const std::vector<LoadedModule>& modules,
                              bool firstIsExact);
};

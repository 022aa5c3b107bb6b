/*
 * Captures return addresses with libunwind, lists the files mapped from offset 0 in a memory map
 * text, and names addresses by function, source line and module through an elfutils Dwfl session
 * built from those files' paths and load bases. Describe needs only the addresses and the module
 * list, so both can be taken at crash time and described later. Each Describe call opens its own
 * Dwfl session and ends it before returning, so no state is shared between calls.
 */
#include "CallStack.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

std::vector<uintptr_t> CallStack::Capture(int skip) {
  void* raw[64];
  // At most 64 frames are taken, so deeper stacks are cut; raw[0] is Capture's own frame.
  int n = unw_backtrace(raw, 64);
  std::vector<uintptr_t> frames;
  // Starting at skip + 1 drops Capture itself, so with skip 0 the first entry is its caller; a
  // skip reaching past the stack gives an empty list.
  for (int i = skip + 1; i < n; ++i) frames.push_back(reinterpret_cast<uintptr_t>(raw[i]));
  return frames;
}

std::vector<LoadedModule> CallStack::ModulesFromMaps(const std::string& maps) {
  std::vector<LoadedModule> modules;
  std::istringstream in(maps);
  std::string line;
  while (std::getline(in, line)) {
    // start-end perms offset dev inode path
    unsigned long long start = 0, end = 0, offset = 0;
    char perms[8] = "";
    int pathAt = 0;
    // %n is not counted in the result, so 4 means the range, perms and offset were read; pathAt is
    // left at 0 or at the line's end when no path follows the inode.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4) continue;
    // Only a file's mapping at offset 0 with an absolute path counts, so anonymous lines and names
    // like [heap] or [stack] are skipped.
    if (offset != 0 || pathAt <= 0 || static_cast<size_t>(pathAt) >= line.size() || line[pathAt] != '/') continue;
    std::string path = line.substr(static_cast<size_t>(pathAt));
    // A file deleted after it was mapped is listed with " (deleted)" after its path, as in
    // "/opt/a/libx.so (deleted)", which becomes "/opt/a/libx.so".
    if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) path.resize(path.size() - 10);
    bool known = false;
    // A file with several offset-0 mappings keeps the base of its first line in map order.
    for (const LoadedModule& m : modules) known = known || m.Path == path;
    if (!known) modules.push_back({static_cast<uintptr_t>(start), path});
  }
  return modules;
}

std::vector<LoadedModule> CallStack::ModulesOfThisProcess() {
  std::ifstream in("/proc/self/maps");
  return ModulesFromMaps(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::string CallStack::Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // When demangling fails, as for a C name like "main", the name is returned unchanged; the buffer
  // from __cxa_demangle is malloc'd and freed here.
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

namespace {

std::string Hex(uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016" PRIxPTR, v);
  return buf;
}

}  // namespace

std::string CallStack::Describe(const std::vector<uintptr_t>& frames, const std::vector<LoadedModule>& modules,
                                bool firstIsExact) {
  // Modules are found by build id or path and placed at the given bases offline, without attaching
  // to a live process.
  static const Dwfl_Callbacks callbacks = {
      dwfl_build_id_find_elf, dwfl_standard_find_debuginfo, dwfl_offline_section_address, nullptr};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (dwfl) {
    dwfl_report_begin(dwfl);
    for (const LoadedModule& m : modules) dwfl_report_elf(dwfl, m.Path.c_str(), m.Path.c_str(), -1, m.Base, false);
    dwfl_report_end(dwfl, nullptr, nullptr);
  }
  std::string out;
  for (size_t i = 0; i < frames.size(); ++i) {
    uintptr_t pc = frames[i];
    // A return address names the call before it.
    Dwarf_Addr lookup = (i == 0 && firstIsExact) || pc == 0 ? pc : pc - 1;
    std::string line = "  #" + std::to_string(i) + " " + Hex(pc);
    // Without a session or a module covering the address, the line keeps only its number and
    // address.
    Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
    if (module) {
      if (const char* name = dwfl_module_addrname(module, lookup)) line += " " + Demangle(name);
      if (Dwfl_Line* src = dwfl_module_getsrc(module, lookup)) {
        int lineNo = 0;
        if (const char* file = dwfl_lineinfo(src, nullptr, &lineNo, nullptr, nullptr, nullptr))
          line += " (" + std::string(file) + ":" + std::to_string(lineNo) + ")";
      }
      const char* modName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (modName) {
        std::string m = modName;
        // Only the file name is shown; when there is no slash, rfind gives npos and npos + 1 is 0,
        // so the whole name is kept.
        line += " [" + m.substr(m.rfind('/') + 1) + "]";
      }
    }
    out += line + "\n";
  }
  if (dwfl) dwfl_end(dwfl);
  return out;
}

/*
 * Takes a snapshot of running processes by listing the numeric entries of /proc, sorting the ids
 * and naming each one through ModuleOf. ModuleOf tries three sources in turn (the exe link, the
 * first argument in cmdline, then comm) and keeps the first that gives a name.
 */
#include "CProcess.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ModuleOf(const std::string& dir) {
  char buf[4096];
  // readlink does not terminate its result, so n sets the string's length and one byte of the
  // buffer is held back. A link that cannot be read (another user's process, a kernel thread)
  // gives n <= 0 and leaves name empty.
  ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  std::string name;
  if (n > 0) {
    name = BaseName(std::string(buf, static_cast<size_t>(n)));
    // A program replaced while running reads "name (deleted)".
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
      name.resize(name.size() - deleted.size());
  }
  if (name.empty()) {
    std::ifstream cmd(dir + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmd, argv0, '\0');
    name = BaseName(argv0);
  }
  if (name.empty()) {
    std::ifstream comm(dir + "/comm");
    std::getline(comm, name);
  }
  if (name.size() > 259) name.resize(259);
  return name;
}

}  // namespace

bool CProcess::GetProcessList(ProcessSnapshot* snapshot) {
  if (!snapshot) return false;
  *snapshot = ProcessSnapshot{};
  DIR* d = ::opendir("/proc");
  if (!d) return false;
  std::vector<uint32_t> ids;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    unsigned long id = std::strtoul(e->d_name, &end, 10);
    // Only names made wholly of digits are processes; "self", "cpuinfo" and the like stop strtoul
    // early and are skipped.
    if (end == e->d_name || *end != '\0') continue;
    ids.push_back(static_cast<uint32_t>(id));
  }
  ::closedir(d);
  std::sort(ids.begin(), ids.end());
  for (uint32_t id : ids) {
    std::string dir = "/proc/" + std::to_string(id);
    if (::access(dir.c_str(), F_OK) != 0) continue;  // ended meanwhile
    snapshot->ProcessIds.push_back(id);
    snapshot->ModuleNames.push_back(ModuleOf(dir));
  }
  snapshot->Count = static_cast<uint32_t>(snapshot->ProcessIds.size());
  return true;
}

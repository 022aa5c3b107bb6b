/*
 * Finds program, helper and data files relative to the running executable. ProgramFolder reads
 * /proc/self/exe. Candidates tests whether that folder ends with the install's bin or helper
 * folder; if so, it derives the install root and adds root/target/name after folder/name. Find
 * returns the first candidate that exists, checking for an executable regular file unless the kind
 * is Data.
 */
#include "InstallLayout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

// The folders below the install's root, set by the build from GNUInstallDirs.
#ifndef TALLIVEX_INSTALL_BINDIR
#define TALLIVEX_INSTALL_BINDIR "bin"
#endif
#ifndef TALLIVEX_INSTALL_HELPERDIR
// These defaults apply when the build does not define the macros; an absolute value is used
// without a root.
#define TALLIVEX_INSTALL_HELPERDIR "libexec/tallivex"
#endif
#ifndef TALLIVEX_INSTALL_DATADIR
#define TALLIVEX_INSTALL_DATADIR "share/tallivex"
#endif

namespace {

// lexically_normal resolves "." and ".." but keeps a trailing slash ("a/b/" stays "a/b/"), so the
// loop strips it while leaving "/" alone.
std::string Normal(const std::string& path) {
  std::string n = std::filesystem::path(path).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

bool Exists(InstallLayout::Kind kind, const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (kind == InstallLayout::Kind::Data) return true;
  // Program and helper candidates count only as executable regular files; a folder of the same
  // name is passed over.
  return S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string InstallLayout::RelativeFolder(Kind kind) {
  switch (kind) {
    case Kind::Program:
      return Normal(TALLIVEX_INSTALL_BINDIR);
    case Kind::Helper:
      return Normal(TALLIVEX_INSTALL_HELPERDIR);
    case Kind::Data:
      break;
  }
  return Normal(TALLIVEX_INSTALL_DATADIR);
}

std::string InstallLayout::ProgramFolder() {
  char buf[4096];
  // readlink does not terminate the buffer, so the length it returns builds the string; on failure
  // "." is used.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // An executable directly in "/" gives "/", not "".
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::vector<std::string> InstallLayout::Candidates(const std::string& programFolder, Kind kind,
                                                   const std::string& name) {
  const std::string folder = Normal(programFolder);
  std::vector<std::string> places{folder + "/" + name};
  // Which of the install's program folders this is, and so where the install's root is.
  for (Kind own : {Kind::Program, Kind::Helper}) {
    const std::string rel = RelativeFolder(own);
    std::string root;
    if (rel.front() == '/') {
      if (folder != rel) continue;
    } else {
      const std::string tail = "/" + rel;
      // The program folder must end with "/" plus the relative folder and have something before
      // it, so "/bin" alone yields no root.
      if (folder.size() <= tail.size() || folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      // For example "/opt/tv/bin" with "bin" gives root "/opt/tv"; Data then adds
      // "/opt/tv/share/tallivex/name".
      root = folder.substr(0, folder.size() - tail.size());
    }
    const std::string target = RelativeFolder(kind);
    std::string place = (target.front() == '/' ? target : root + "/" + target) + "/" + name;
    // The target can equal the program folder (Program kind from bin), so the same path is not
    // added twice.
    if (place != places.front()) places.push_back(std::move(place));
    break;
  }
  return places;
}

std::string InstallLayout::Find(Kind kind, const std::string& name) {
  const std::vector<std::string> places = Candidates(ProgramFolder(), kind, name);
  for (const std::string& place : places) {
    if (Exists(kind, place)) return place;
  }
  // If nothing exists, the program-folder path is returned, so callers always get a path.
  return places.front();
}

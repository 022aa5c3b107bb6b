// Shared by the fuzz targets: a private home, registry and temporary folder for the
// process, made once, so that a target never touches the user's own settings.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzenv {

// The private folder; the first call makes it and points HOME, the XDG folders and the
// registry into it.
inline const std::string& Root() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string* const root = new std::string([] {
    char pattern[] = "/tmp/tallivex-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    const std::string made = pattern;
    const std::pair<const char*, const char*> vars[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_RUNTIME_DIR", "run"},
        {"TMPDIR", "tmp"},
        {"MOVRANI_REGISTRY_DIR", "registry"}};
    for (const auto& [name, sub] : vars) {
      std::filesystem::create_directories(made + "/" + sub);
      setenv(name, (made + "/" + sub).c_str(), 1);
    }
    // The folder goes when the process ends normally (a crash keeps it for a look).
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    });
    return made;
  }());
  return *root;
}

}  // namespace fuzzenv

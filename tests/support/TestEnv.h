// Helpers shared by the test programs.
//
// Every test process runs in a private environment made by the test main before
// anything else starts: HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR, XDG_DOCUMENTS_DIR and MOVRANI_REGISTRY_DIR all point into one fresh
// folder (mode 0700) that is removed when the process ends. Tests may therefore write
// settings, registry values and temporary files freely and run in parallel.
#pragma once

#include <cstdlib>
#include <string>

namespace testenv {

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The private folder of this test process.
const std::string& Root();

// A new empty folder inside Root(), named after the hint.
std::string MakeDir(const std::string& hint);

// The Access fixtures folder beside the project (shared/fixtures/jet), or "" when absent.
std::string FixturesDir();

// Folder of the built programs (build/bin).
std::string BinDir();

// Folder for screenshots that tests write (build/screenshots), created.
std::string ScreenshotDir();

// The project's source folder.
std::string SourceDir();

// A TCP socket listening on 127.0.0.1 on a free port; the port is written to *port.
// Throws std::runtime_error when it can't.
int ListenOnLoopback(int backlog, int* port);

// Reads a whole file; throws std::runtime_error when it can't.
std::string ReadFile(const std::string& path);

// Writes a whole file; throws std::runtime_error when it can't.
void WriteFile(const std::string& path, const std::string& data);

}  // namespace testenv

// Skips the current test with a message when the fixtures folder is absent.
#define SKIP_WITHOUT_FIXTURES()                                                   \
  do {                                                                            \
    if (testenv::FixturesDir().empty())                                           \
      GTEST_SKIP() << "shared/fixtures/jet is not beside this checkout";          \
  } while (0)

// Test main: a private environment for the process, then a QApplication, then the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"

namespace testenv {
// Declared here, outside the header, so that only the test main writes the root while tests read
// it through Root().
std::string& RootStorage();
}

namespace {

void MakePrivateEnvironment() {
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
  char pattern[] = "/tmp/tallivex-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    perror("mkdtemp");
    std::exit(2);
  }
  std::string root = made;
  chmod(root.c_str(), 0700);
  testenv::RootStorage() = root;
  const std::pair<const char*, const char*> vars[] = {
      {"HOME", "home"},          {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_RUNTIME_DIR", "run"}, {"XDG_DOCUMENTS_DIR", "home/Documents"},
      {"MOVRANI_REGISTRY_DIR", "registry"}};
  for (const auto& [name, sub] : vars) {
    std::string path = root + "/" + sub;
    // Each folder exists before its variable points at it, so code reading HOME or XDG paths finds
    // real directories.
    std::filesystem::create_directories(path);
    chmod(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
  }
  // The offscreen platform is used unless the caller already chose one.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
  MakePrivateEnvironment();
  int result;
  {
    // The inner scope destroys QApplication before the folder is removed.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  // Setting TALLIVEX_KEEP_TEST_DIR keeps the folder for inspection. The error_code overload makes
  // removal failures silent instead of throwing at exit.
  if (!getenv("TALLIVEX_KEEP_TEST_DIR")) {
    std::error_code ec;
    std::filesystem::remove_all(testenv::Root(), ec);
  }
  return result;
}

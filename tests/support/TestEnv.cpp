#include "TestEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testenv {

std::string& RootStorage() {
  static std::string root;
  return root;
}

const std::string& Root() { return RootStorage(); }

std::string MakeDir(const std::string& hint) {
  static int counter = 0;
  std::string path = Root() + "/" + hint + "-" + std::to_string(++counter);
  fs::create_directories(path);
  return path;
}

std::string SourceDir() { return TALLIVEX_SOURCE_DIR; }

std::string BinDir() { return TALLIVEX_BIN_DIR; }

std::string ScreenshotDir() {
  fs::path dir = fs::path(BinDir()).parent_path() / "screenshots";
  fs::create_directories(dir);
  return dir.string();
}

std::string FixturesDir() {
  fs::path dir = fs::path(SourceDir()) / ".." / "shared" / "fixtures" / "jet";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  return fs::weakly_canonical(dir).string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << data;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace testenv

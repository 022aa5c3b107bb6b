// regedit /e "FILE" "KEY"   export KEY and its subkeys to FILE (UTF-16LE, CR LF)
// regedit /s "FILE"         import FILE (UTF-16LE with byte-order mark, or UTF-8) silently
// regedit --help | --version (or /?)
// Exports are written with mode 0600. Exit code 0 on success; otherwise a message on
// standard error and a non-zero code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

#include "Exception.h"
#include "RegistryStore.h"
#include "ToolCommandLine.h"

namespace {

const char* kUsage =
    "usage: regedit /e \"FILE\" \"KEY\"   export a key and its subkeys\n"
    "       regedit /s \"FILE\"         import a registry file\n"
    "       regedit --help | --version\n";

const char* kDetails =
    "Exports and imports the registry store of the Tallivex programs, in the text of Windows'\n"
    "registry editor (\"Windows Registry Editor Version 5.00\").\n"
    "\n"
    "  /e FILE KEY   write KEY (\"HKEY_CURRENT_USER\\Software\\Movrani\", ...) and its subkeys to FILE,\n"
    "                in UTF-16LE with CR LF, readable by the user only (mode 0600)\n"
    "  /s FILE       import FILE (UTF-16LE with a byte-order mark, or UTF-8) without asking\n"
    "\n"
    "The store is $XDG_CONFIG_HOME/Movrani/registry for HKEY_CURRENT_USER and\n"
    "/etc/Movrani/registry for HKEY_LOCAL_MACHINE; $MOVRANI_REGISTRY_DIR moves both.\n";

bool IsSwitch(const char* arg, char letter) {
  return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == (letter - 'a' + 'A')) && arg[2] == '\0';
}

// Writes the file next to its final name first, then renames it, so that a failed
// export leaves no half-written file. The export is private to the user (0600, as
// mkstemp makes it), like the hive it comes from.
void WriteFileAtomically(const std::string& path, const std::string& data) {
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw Exception("Cannot write " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(name.data());
      throw Exception("Cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(name.data(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(name.data());
    throw Exception("Cannot write " + path + ": " + std::strerror(err));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open " + path + ": " + std::strerror(errno));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const ToolCommandLine commandLine("regedit", kUsage, kDetails);
  if (argc == 2 && std::strcmp(argv[1], "/?") == 0) return commandLine.Help();
  if (int answer = commandLine.Answer(argc, argv); answer >= 0) return answer;
  if (argc < 2) return commandLine.Wrong("no command given");
  try {
    if (IsSwitch(argv[1], 'e')) {
      if (argc != 4) return commandLine.Wrong("/e takes a file and a key");
      WriteFileAtomically(argv[2], registry::ExportRegFile(argv[3]));
      return 0;
    }
    if (IsSwitch(argv[1], 's')) {
      if (argc != 3) return commandLine.Wrong("/s takes one file");
      registry::ImportRegText(ReadFile(argv[2]), argv[2]);
      return 0;
    }
    return commandLine.Wrong(std::string("unknown argument \"") + argv[1] + "\"");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regedit: %s\n", e.what());
    return 1;
  }
}

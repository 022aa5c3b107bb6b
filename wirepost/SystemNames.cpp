/*
 * Reads the host name and the effective user's login name from the system, and copies each through
 * one helper that checks the caller's buffer size and reports the length.
 */
#include "SystemNames.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

namespace sysnames {
namespace {

bool Deliver(const std::string& name, char* buffer, uint32_t* size) {
  if (!buffer || !size || *size == 0) return false;
  // A failed lookup arrives here as an empty name, and a name needs its length plus one bytes, so
  // "pc" fits a size of 3.
  if (name.empty() || name.size() + 1 > *size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<uint32_t>(name.size());
  return true;
}

}  // namespace

bool GetComputerNameA(char* buffer, uint32_t* size) {
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) return Deliver("", buffer, size);
  std::string name = host.data();
  // The computer name is the host's own label, without a domain.
  name = name.substr(0, name.find('.'));
  return Deliver(name, buffer, size);
}

bool GetUserNameA(char* buffer, uint32_t* size) {
  std::array<char, 4096> work{};
  passwd pw{};
  passwd* found = nullptr;
  std::string name;
  if (getpwuid_r(geteuid(), &pw, work.data(), work.size(), &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  return Deliver(name, buffer, size);
}

}  // namespace sysnames

// The account's home folder as the password database has it (without a trailing
// separator), for tests of what the programs do without HOME; "" when it is not there.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace testenv {

inline std::string AccountHome() {
  passwd pw{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found || !pw.pw_dir) return "";
  std::string home = pw.pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

}  // namespace testenv

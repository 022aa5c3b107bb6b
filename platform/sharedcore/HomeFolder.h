// The user's home folder, found the same way by every part of both programs: $HOME when
// it is an absolute path, else the account's home from the password database, else "/".
// No trailing separator (except for "/" itself).
#pragma once

#include <string>

std::string HomeFolder();

// What a windowed program does about damaged hive files once it runs as the one
// instance and its windows exist: the user's hive is moved aside (MoveDamagedHiveAside),
// so that the program goes on with its first-run values and saves into a fresh hive;
// the machine's hive, which the programs never write, is only named. The text tells the
// user which file was damaged at which line and where it was kept; it is empty when both
// hives are sound. Never raises: a failure is told in the text.
#pragma once

#include <string>

namespace registry {

struct DamagedHiveNotice {
  std::string Text;            // "" when there is nothing to tell
  bool UserHiveMoved = false;  // the user's hive was moved aside: the next write starts afresh
};

DamagedHiveNotice SetDamagedHivesAside();

}  // namespace registry

// What a windowed program does about damaged hive files once it runs as the one
// instance and its windows exist: the user's hive is moved aside (MoveDamagedHiveAside),
// so that the program goes on with its first-run values and saves into a fresh hive;
// the machine's hive, which the programs never write, is only named. Each part tells the
// user which file was damaged, at which line and what is wrong in plain words ("the file
// is cut short", "the file holds bytes that are not text"), and where it was kept (or
// that it was left in place: a folder at the path, a file that cannot be read, which
// are not moved); there are none when both hives are sound. Never raises: a failure is
// told in its part.
#pragma once

#include <string>
#include <vector>

namespace registry {

struct DamagedHiveNotice {
  std::vector<std::string> Parts;  // one a damaged hive, the user's first
  bool UserHiveMoved = false;      // the user's hive was moved aside: the next write starts afresh
  // The parts joined by a blank line.
  std::string Text() const;
};

DamagedHiveNotice SetDamagedHivesAside();

// The text with a zero-width space after each "/", ".", "-" and "_", so that a box that
// wraps at break chances only can wrap a long path or file name (UTF-8).
std::string WithBreakChances(const std::string& text);

}  // namespace registry

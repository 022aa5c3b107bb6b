// A browse-list file of the test's own, in nmbd's format, which CNetwork reads through
// the registry setting that names the file.
#pragma once

#include <string>

namespace browselist {

// Two workgroups with servers and one without: WORKGROUP (ALPHA, BETA, SRV\\LAB),
// EMPTYGROUP (none), OFFICE (GAMMA).
extern const char kNeighbourhood[];

// Writes text as the browse list in a new folder and points the setting at it;
// returns the file's path.
std::string Use(const std::string& text);

// Points the setting at a file that does not exist.
void UseMissing();

}  // namespace browselist

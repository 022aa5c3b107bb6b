/*
 * Writes browse lists for the tests in nmbd's format and points the current user's BrowseListFile
 * registry value at the file. Code that reads the list through that setting then sees the test's
 * text, or a missing file.
 */
#include "BrowseList.h"

#include "RegistryStore.h"
#include "TestEnv.h"

namespace browselist {

const char kNeighbourhood[] =
    "\"WORKGROUP\"       80001000 \"ALPHA\" \"WORKGROUP\"\n"
    "\"ALPHA\"           40819a03 \"Accounts office\" \"WORKGROUP\"\n"
    "\"BETA\"            00051003 \"Front desk\" \"WORKGROUP\"\n"
    "\"SRV\\\\LAB\"      00051003 \"\" \"WORKGROUP\"\n"
    "\"EMPTYGROUP\"      80001000 \"\" \"EMPTYGROUP\"\n"
    "\"OFFICE\"          80001000 \"GAMMA\" \"OFFICE\"\n"
    "\"GAMMA\"           40819a03 \"Print room\" \"OFFICE\"\n";

namespace {
void Point(const std::string& path) {
  registry::SetString(registry::Hive::CurrentUser, "Software\\Movrani\\Tallivex", "BrowseListFile", path);
}
}  // namespace

// The file is written before the setting points at it, so a reader never finds the setting naming
// a file that is not yet there.
std::string Use(const std::string& text) {
  const std::string path = testenv::MakeDir("browse") + "/browse.dat";
  testenv::WriteFile(path, text);
  Point(path);
  return path;
}

// Nothing is written to this path, so the setting names an absent browse.dat.
void UseMissing() { Point(testenv::MakeDir("nobrowse") + "/browse.dat"); }

}  // namespace browselist

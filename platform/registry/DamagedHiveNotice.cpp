/*
 * Builds the notice shown when hive files are damaged. CheckHive is asked about the user's hive,
 * then about the machine's, and each damaged one becomes one part in plain words. Only the user's
 * hive is moved, through MoveDamagedHiveAside, which then sets UserHiveMoved. An exception from
 * that move becomes text in its part.
 */
#include "DamagedHiveNotice.h"

#include <exception>

#include "RegistryStore.h"

namespace registry {

namespace {

// "<file> is damaged at line 4: the file is cut short", or for a fault of the whole
// file "<file> cannot be used: it is a folder, not a file".
std::string Where(const HiveDamage& d) {
  if (d.line > 0) return d.file + " is damaged at line " + std::to_string(d.line) + ": " + d.reason;
  return d.file + " cannot be used: " + d.reason;
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole text is kept; "/a/b.reg"
// gives "b.reg".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string UserHive(bool* moved) {
  const std::optional<HiveDamage> damage = CheckHive(Hive::CurrentUser);
  if (!damage) return "";
  const std::string told = "The settings file " + Where(*damage) + ".";
  const std::string unsaved = " The program goes on with its first settings and cannot save them.";
  if (!damage->movable) return told + " It was left where it is." + unsaved;
  try {
    std::optional<std::string> kept = MoveDamagedHiveAside(Hive::CurrentUser);
    if (!kept) return "";  // mended or moved by someone else meanwhile
    *moved = true;
    return told + " It was kept beside it as " + FileName(*kept) + ". The program goes on with its first settings.";
  } catch (const std::exception& e) {
    return told + " It could not be moved aside: " + e.what() + "." + unsaved;
  }
}

std::string MachineHive() {
  const std::optional<HiveDamage> damage = CheckHive(Hive::LocalMachine);
  if (!damage) return "";
  return "The machine's settings file " + Where(*damage) +
         ". It was left in place for the administrator and is read as empty.";
}

}  // namespace

std::string DamagedHiveNotice::Text() const {
  std::string text;
  for (const std::string& part : Parts) text += (text.empty() ? "" : "\n\n") + part;
  return text;
}

DamagedHiveNotice SetDamagedHivesAside() {
  DamagedHiveNotice notice;
  // A braced list evaluates its elements left to right, so UserHive runs before MachineHive and
  // may move the file and set the flag first. Empty parts are left out.
  for (const std::string& part : {UserHive(&notice.UserHiveMoved), MachineHive()})
    if (!part.empty()) notice.Parts.push_back(part);
  return notice;
}

std::string WithBreakChances(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    out += c;
    if (c == '/' || c == '.' || c == '-' || c == '_') out += "\u200B";
  }
  return out;
}

}  // namespace registry

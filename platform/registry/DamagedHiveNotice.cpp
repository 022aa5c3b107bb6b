#include "DamagedHiveNotice.h"

#include <exception>

#include "RegistryStore.h"

namespace registry {

namespace {

std::string Where(const HiveDamage& d) {
  return d.file + " is damaged at line " + std::to_string(d.line) + " (" + d.what + ")";
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string UserHive(bool* moved) {
  std::optional<HiveDamage> damage;
  try {
    damage = CheckHive(Hive::CurrentUser);
    if (!damage) return "";
    std::optional<std::string> kept = MoveDamagedHiveAside(Hive::CurrentUser);
    if (!kept) return "";  // mended or moved by someone else meanwhile
    *moved = true;
    return "The settings file " + Where(*damage) + ". It was kept beside it as " + FileName(*kept) +
           ". The program goes on with its first settings.";
  } catch (const std::exception& e) {
    if (!damage) return std::string("The settings file cannot be read: ") + e.what();
    return "The settings file " + Where(*damage) + " and could not be moved aside: " + e.what() +
           ". The program goes on with its first settings and cannot save them.";
  }
}

std::string MachineHive() {
  try {
    std::optional<HiveDamage> damage = CheckHive(Hive::LocalMachine);
    if (!damage) return "";
    return "The machine's settings file " + Where(*damage) +
           ". It was left in place for the administrator and is read as empty.";
  } catch (const std::exception& e) {
    return std::string("The machine's settings file cannot be read: ") + e.what();
  }
}

}  // namespace

std::string DamagedHiveNotice::Text() const {
  std::string text;
  for (const std::string& part : Parts) text += (text.empty() ? "" : "\n\n") + part;
  return text;
}

DamagedHiveNotice SetDamagedHivesAside() {
  DamagedHiveNotice notice;
  for (const std::string& part : {UserHive(&notice.UserHiveMoved), MachineHive()})
    if (!part.empty()) notice.Parts.push_back(part);
  return notice;
}

}  // namespace registry

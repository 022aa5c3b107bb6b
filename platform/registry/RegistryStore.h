// The registry store: the two hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE kept as
// text files in "Windows Registry Editor Version 5.00" format.
//
// Where the files live:
//   MOVRANI_REGISTRY_DIR set:  both files in that folder (tests use it);
//   otherwise:                 HKEY_CURRENT_USER.reg in $XDG_CONFIG_HOME/Movrani/registry
//                              (~/.config when unset; ~ is $HOME, else the account's
//                              home), HKEY_LOCAL_MACHINE.reg in
//                              /etc/Movrani/registry.
//
// Key paths are relative to the hive and use backslashes ("Software\\Movrani\\X");
// keys and value names compare ignoring the case of ASCII letters and keep the case they
// were made with. Subkeys are kept in the registry editor's order: depth first, sorted by
// name ignoring case. Values are text (UTF-8), DWORD or bytes.
// The parsed hive is kept in memory: a read looks at the file's size, times and inode
// under the hive's lock (a shared one) and reads and parses it again only when they
// changed, so a read costs the same however many keys the hive holds. (A file changed
// less than two seconds before it was read has its bytes compared too, since its times
// move in clock ticks.) Keys are found through an index.
// Every write takes the lock exclusively, looks at the file the same way, applies the
// change, writes a temporary file and renames it over the hive, so two processes writing
// different values at once both keep theirs. A missing hive reads as empty, and so does
// a damaged one: a file that does not parse (a cut line, a byte that is not UTF-8 text,
// an empty file), one larger than 16 MiB, a folder or anything else that is no plain
// file, or a file that cannot be read. A change to a damaged hive raises
// HiveDamagedError naming the file (and the line): the file is never replaced, it stays
// until MoveDamagedHiveAside moves it out of the way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Exception.h"

namespace registry {

enum class Hive { CurrentUser, LocalMachine };

enum class ValueType { String, DWord, Binary };

struct Value {
  std::string name;  // "" is the key's default value ("@" in the file)
  ValueType type = ValueType::String;
  std::string text;              // String
  uint32_t dword = 0;            // DWord
  std::vector<uint8_t> binary;   // Binary
};

struct Key {
  std::string path;            // full path inside the hive, as stored
  std::vector<Value> values;   // in file order
};

// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE".
std::string HiveName(Hive hive);
// Parses "HKEY_CURRENT_USER\\Software\\X" (also HKCU / HKLM) into hive and key path;
// false when the root is none of the two.
bool SplitFullPath(const std::string& full, Hive* hive, std::string* keyPath);
// Path of the hive's file.
std::string HiveFile(Hive hive);

std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name);
std::optional<uint32_t> GetDWord(Hive hive, const std::string& key, const std::string& name);
std::optional<std::vector<uint8_t>> GetBinary(Hive hive, const std::string& key, const std::string& name);

void SetString(Hive hive, const std::string& key, const std::string& name, const std::string& text);
void SetDWord(Hive hive, const std::string& key, const std::string& name, uint32_t value);
void SetBinary(Hive hive, const std::string& key, const std::string& name, const std::vector<uint8_t>& data);

// True when the value existed.
bool DeleteValue(Hive hive, const std::string& key, const std::string& name);
// Deletes the value when rule, given the value as the hive's lock finds it, says so;
// the look and the delete are one locked change. True when it was deleted.
bool DeleteValueIf(Hive hive, const std::string& key, const std::string& name,
                   const std::function<bool(const Value&)>& rule);
// Deletes the key and its subkeys; true when it existed.
bool DeleteKey(Hive hive, const std::string& key);

// The key and all its subkeys, in file order (empty when the key does not exist).
std::vector<Key> ExportTree(Hive hive, const std::string& key);
// Merges keys into the hive in one locked write (values replaced by name, new keys added).
void ImportKeys(Hive hive, const std::vector<Key>& keys);

// Applies a registry file's text (UTF-16LE with byte-order mark or UTF-8): its keys and
// values are merged in, "[-KEY]" deletes a key with its subkeys, "name"=- deletes a value.
// The whole text is checked before anything is written; each hive is changed in one
// locked write. source names the text in error messages.
void ImportRegText(const std::string& bytes, const std::string& source);

// The key ("HKEY_CURRENT_USER\Software\X", also HKCU / HKLM) and its subkeys as the
// Windows registry editor exports them: UTF-16LE with byte-order mark, CR LF line ends,
// header line, blank line, one block per key, each followed by a blank line.
// Raises Exception when the root is unknown or the key does not exist.
std::string ExportRegFile(const std::string& fullKey);

// Where a hive file is damaged: the first line that does not parse (0 when the fault
// is the whole file's) and what is wrong, as the parser says it and in plain words.
struct HiveDamage {
  Hive hive;
  std::string file;
  int line = 0;
  std::string what;    // "byte 0xFE is not UTF-8 text"
  std::string reason;  // "the file holds bytes that are not text", "the file is cut short"
  bool movable = true;  // a plain file that MoveDamagedHiveAside may move; not a folder
                        // or a file that cannot be read at all
};

// A change refused because the hive's file is damaged.
class HiveDamagedError : public Exception {
 public:
  explicit HiveDamagedError(const HiveDamage& damage);
  const HiveDamage& Damage() const { return damage_; }

 private:
  HiveDamage damage_;
};

// The damage of the hive's file; nothing when it is missing or sound.
std::optional<HiveDamage> CheckHive(Hive hive);

// Renames a damaged hive file beside itself to "<file>.damaged-YYYYMMDD-HHMMSS" (local
// time; "-2", "-3", ... after it when that name is taken) and returns the new path;
// the next write makes a fresh hive. Nothing is moved, and nothing returned, when the
// file is sound or missing by the time the hive's lock is held. Raises Exception when
// the file cannot be moved, and for a damage that is not movable (a folder at the path,
// a file that cannot be read), which is left where it is.
std::optional<std::string> MoveDamagedHiveAside(Hive hive);

}  // namespace registry

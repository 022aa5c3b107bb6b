#include "RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

#include "Exception.h"
#include "HomeFolder.h"
#include "RegText.h"

namespace registry {

namespace {

// How long a writer waits for another process's lock before giving up.
constexpr int kLockTimeoutMs = 10000;

bool EqNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  size_t p = 0;
  while (true) {
    size_t bs = path.find('\\', p);
    parts.push_back(path.substr(p, bs == std::string::npos ? std::string::npos : bs - p));
    if (bs == std::string::npos) break;
    p = bs + 1;
  }
  return parts;
}

// Strips outer backslashes; rejects empty components and control characters.
std::string NormalizeKey(const std::string& key) {
  size_t b = 0, e = key.size();
  while (b < e && key[b] == '\\') ++b;
  while (e > b && key[e - 1] == '\\') --e;
  std::string k = key.substr(b, e - b);
  for (const std::string& part : SplitPath(k))
    if (part.empty()) throw Exception("Registry key \"" + key + "\" has an empty name part");
  for (char c : k)
    if (static_cast<unsigned char>(c) < 0x20) throw Exception("Registry key \"" + key + "\" holds a control character");
  return k;
}

void CheckValueName(const std::string& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20)
      throw Exception("Registry value name \"" + name + "\" holds a control character");
}

bool IsUnder(const std::string& path, const std::string& key) {
  if (key.empty()) return true;
  if (path.size() < key.size()) return false;
  if (!EqNoCase(path.substr(0, key.size()), key)) return false;
  return path.size() == key.size() || path[key.size()] == '\\';
}

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Depth-first order with subkeys sorted by name ignoring case, as the registry editor
// lists them: the registry compares names in upper case, so "_" (after "Z") sorts after
// the letters.
bool KeyLess(const Key& a, const Key& b) {
  std::vector<std::string> pa = SplitPath(a.path), pb = SplitPath(b.path);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    std::string la = Upper(pa[i]), lb = Upper(pb[i]);
    if (la != lb) return la < lb;
  }
  return pa.size() < pb.size();
}

struct HiveData {
  std::vector<Key> keys;

  Key* Find(const std::string& path) {
    for (Key& k : keys)
      if (EqNoCase(k.path, path)) return &k;
    return nullptr;
  }

  // The key, made with every missing parent when absent.
  Key& Ensure(const std::string& path) {
    if (Key* k = Find(path)) return *k;
    if (path.empty()) {
      keys.insert(keys.begin(), Key{"", {}});
      return keys.front();
    }
    std::vector<std::string> parts = SplitPath(path);
    std::string prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
      prefix += (i ? "\\" : "") + parts[i];
      if (Key* existing = Find(prefix)) {
        // Keep the stored case of the parents.
        prefix = existing->path;
        continue;
      }
      keys.push_back(Key{prefix, {}});
    }
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    return *Find(path);
  }
};

Value* FindValue(Key* key, const std::string& name) {
  if (!key) return nullptr;
  for (Value& v : key->values)
    if (EqNoCase(v.name, name)) return &v;
  return nullptr;
}

void PutValue(Key& key, const Value& value) {
  if (Value* v = FindValue(&key, value.name)) {
    std::string keepName = v->name;
    *v = value;
    v->name = keepName;
  } else {
    key.values.push_back(value);
  }
}

bool SameValue(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case ValueType::String: return a.text == b.text;
    case ValueType::DWord: return a.dword == b.dword;
    case ValueType::Binary: return a.binary == b.binary;
  }
  return false;
}

std::string HiveFolder(Hive hive) {
  if (const char* dir = std::getenv("MOVRANI_REGISTRY_DIR"); dir && *dir) return dir;
  if (hive == Hive::LocalMachine) return "/etc/Movrani/registry";
  std::string config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    config = x;
  } else {
    config = HomeFolder() + "/.config";
  }
  return config + "/Movrani/registry";
}

// Splits a full key path "HKEY_CURRENT_USER\\X" by its root; false for other roots.
bool SplitRoot(const std::string& full, Hive* hive, std::string* rest) {
  size_t bs = full.find('\\');
  std::string root = full.substr(0, bs);
  if (EqNoCase(root, "HKEY_CURRENT_USER") || EqNoCase(root, "HKCU")) {
    *hive = Hive::CurrentUser;
  } else if (EqNoCase(root, "HKEY_LOCAL_MACHINE") || EqNoCase(root, "HKLM")) {
    *hive = Hive::LocalMachine;
  } else {
    return false;
  }
  *rest = bs == std::string::npos ? "" : full.substr(bs + 1);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw Exception("Cannot read registry file " + path + ": " + std::strerror(errno));
  }
  out->clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw Exception("Cannot read registry file " + path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// The hive's keys; a damaged file raises RegTextError.
HiveData ParseHive(Hive hive, const std::string& file, const std::string& bytes) {
  HiveData data;
  std::vector<RegBlock> blocks = RegText::Parse(bytes, file);
  for (const RegBlock& b : blocks) {
    auto fail = [&](const std::string& what) { throw RegTextError(file, b.line, what); };
    if (b.removeKey || !b.removedValues.empty()) fail("deletion entries do not belong in a hive file");
    Hive h;
    std::string rest;
    if (!SplitRoot(b.fullPath, &h, &rest) || h != hive) fail("key \"" + b.fullPath + "\" is not in " + HiveName(hive));
    std::string path;
    try {
      path = NormalizeKey(rest);
    } catch (const Exception& e) {
      fail(e.Message());
    }
    Key* k = data.Find(path);
    if (!k) {
      data.keys.push_back(Key{path, {}});
      k = &data.keys.back();
    }
    for (const Value& v : b.values) PutValue(*k, v);
  }
  return data;
}

// For a change: a damaged hive raises RegTextError, so that it is never overwritten.
HiveData Load(Hive hive) {
  std::string file = HiveFile(hive);
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return HiveData{};
  return ParseHive(hive, file, bytes);
}

// For a read: a damaged hive reads as empty.
HiveData LoadForReading(Hive hive) {
  try {
    return Load(hive);
  } catch (const RegTextError&) {
    return HiveData{};
  }
}

std::string LocalTimeStamp() {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &t);
  return text;
}

std::vector<RegBlock> ToBlocks(Hive hive, const std::vector<Key>& keys) {
  std::vector<RegBlock> blocks;
  for (const Key& k : keys) {
    RegBlock b;
    b.fullPath = HiveName(hive) + (k.path.empty() ? "" : "\\" + k.path);
    b.values = k.values;
    blocks.push_back(b);
  }
  return blocks;
}

void MakeFolders(const std::string& folder, mode_t mode) {
  std::string partial;
  size_t p = 0;
  while (p <= folder.size()) {
    size_t slash = folder.find('/', p);
    partial = folder.substr(0, slash);
    if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
      throw Exception("Cannot create registry folder " + partial + ": " + std::strerror(errno));
    if (slash == std::string::npos) break;
    p = slash + 1;
  }
}

void WriteAtomically(const std::string& file, const std::string& text, mode_t mode) {
  std::string tmpl = file + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw Exception("Cannot write registry file " + file + ": " + std::strerror(errno));
  std::string tmp = name.data();
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw Exception(std::string("Cannot ") + what + " registry file " + file + ": " + std::strerror(err));
  };
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) fail("write");
  if (::fsync(fd) != 0) fail("flush");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw Exception("Cannot write registry file " + file + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw Exception("Cannot replace registry file " + file + ": " + std::strerror(err));
  }
}

// An exclusive lock on the hive's lock file, held for one read-change-write.
class HiveLock {
 public:
  explicit HiveLock(const std::string& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw Exception("Cannot open registry lock " + lockFile + ": " + std::strerror(errno));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(fd_);
        throw Exception("Registry lock " + lockFile + " could not be taken");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~HiveLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

// Lock, re-read, change, write a temporary file, rename. change returns false when it
// changed nothing; then no file is written.
void Modify(Hive hive, const std::function<bool(HiveData&)>& change) {
  std::string folder = HiveFolder(hive);
  bool shared = hive == Hive::LocalMachine && !std::getenv("MOVRANI_REGISTRY_DIR");
  MakeFolders(folder, shared ? 0755 : 0700);
  std::string file = HiveFile(hive);
  HiveLock lock(folder + "/." + HiveName(hive) + ".lock");
  HiveData data = Load(hive);
  if (!change(data)) return;
  std::stable_sort(data.keys.begin(), data.keys.end(), KeyLess);
  WriteAtomically(file, RegText::Format(ToBlocks(hive, data.keys), "\n"), shared ? 0644 : 0600);
}

std::optional<Value> GetValue(Hive hive, const std::string& key, const std::string& name) {
  HiveData data = LoadForReading(hive);
  Value* v = FindValue(data.Find(NormalizeKey(key)), name);
  if (!v) return std::nullopt;
  return *v;
}

void SetValue(Hive hive, const std::string& key, const Value& value) {
  std::string path = NormalizeKey(key);
  CheckValueName(value.name);
  Modify(hive, [&](HiveData& data) {
    Key* k = data.Find(path);
    Value* old = FindValue(k, value.name);
    if (old && SameValue(*old, value)) return false;
    PutValue(data.Ensure(path), value);
    return true;
  });
}

}  // namespace

std::string HiveName(Hive hive) {
  return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool SplitFullPath(const std::string& full, Hive* hive, std::string* keyPath) {
  std::string rest;
  Hive h;
  if (!SplitRoot(full, &h, &rest)) return false;
  *hive = h;
  *keyPath = NormalizeKey(rest);
  return true;
}

std::string HiveFile(Hive hive) { return HiveFolder(hive) + "/" + HiveName(hive) + ".reg"; }

std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != ValueType::String) return std::nullopt;
  return v->text;
}

std::optional<uint32_t> GetDWord(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != ValueType::DWord) return std::nullopt;
  return v->dword;
}

std::optional<std::vector<uint8_t>> GetBinary(Hive hive, const std::string& key, const std::string& name) {
  auto v = GetValue(hive, key, name);
  if (!v || v->type != ValueType::Binary) return std::nullopt;
  return v->binary;
}

void SetString(Hive hive, const std::string& key, const std::string& name, const std::string& text) {
  Value v;
  v.name = name;
  v.type = ValueType::String;
  v.text = text;
  SetValue(hive, key, v);
}

void SetDWord(Hive hive, const std::string& key, const std::string& name, uint32_t value) {
  Value v;
  v.name = name;
  v.type = ValueType::DWord;
  v.dword = value;
  SetValue(hive, key, v);
}

void SetBinary(Hive hive, const std::string& key, const std::string& name, const std::vector<uint8_t>& data) {
  Value v;
  v.name = name;
  v.type = ValueType::Binary;
  v.binary = data;
  SetValue(hive, key, v);
}

bool DeleteValue(Hive hive, const std::string& key, const std::string& name) {
  return DeleteValueIf(hive, key, name, [](const Value&) { return true; });
}

bool DeleteValueIf(Hive hive, const std::string& key, const std::string& name,
                   const std::function<bool(const Value&)>& rule) {
  std::string path = NormalizeKey(key);
  bool deleted = false;
  // A read first, so that deleting what is not there needs neither lock nor folder;
  // the rule is decided on what the locked read finds.
  if (!GetValue(hive, path, name)) return false;
  Modify(hive, [&](HiveData& data) {
    Key* k = data.Find(path);
    if (!k) return false;
    auto it = std::find_if(k->values.begin(), k->values.end(), [&](const Value& v) { return EqNoCase(v.name, name); });
    if (it == k->values.end() || !rule(*it)) return false;
    k->values.erase(it);
    deleted = true;
    return true;
  });
  return deleted;
}

bool DeleteKey(Hive hive, const std::string& key) {
  std::string path = NormalizeKey(key);
  if (path.empty()) throw Exception("The root of " + HiveName(hive) + " cannot be deleted");
  bool existed = false;
  if (ExportTree(hive, path).empty()) return false;
  Modify(hive, [&](HiveData& data) {
    auto end = std::remove_if(data.keys.begin(), data.keys.end(), [&](const Key& k) { return IsUnder(k.path, path); });
    existed = end != data.keys.end();
    data.keys.erase(end, data.keys.end());
    return existed;
  });
  return existed;
}

std::vector<Key> ExportTree(Hive hive, const std::string& key) {
  std::string path = NormalizeKey(key);
  HiveData data = LoadForReading(hive);
  std::vector<Key> out;
  for (const Key& k : data.keys)
    if (IsUnder(k.path, path)) out.push_back(k);
  // A hive edited by hand may list its keys in any order; the export is always sorted.
  std::stable_sort(out.begin(), out.end(), KeyLess);
  if (!out.empty() && !EqNoCase(out.front().path, path) && !data.Find(path)) out.insert(out.begin(), Key{path, {}});
  return out;
}

void ImportKeys(Hive hive, const std::vector<Key>& keys) {
  std::vector<Key> normal = keys;
  for (Key& k : normal) {
    k.path = NormalizeKey(k.path);
    for (const Value& v : k.values) CheckValueName(v.name);
  }
  Modify(hive, [&](HiveData& data) {
    for (const Key& k : normal) {
      Key& target = data.Ensure(k.path);
      for (const Value& v : k.values) PutValue(target, v);
    }
    return true;
  });
}

void ImportRegText(const std::string& bytes, const std::string& source) {
  std::vector<RegBlock> blocks = RegText::Parse(bytes, source);
  struct Step {
    Hive hive;
    std::string path;
    const RegBlock* block;
  };
  std::vector<Step> steps;
  for (const RegBlock& b : blocks) {
    Step s{Hive::CurrentUser, "", &b};
    std::string rest;
    auto fail = [&](const std::string& what) {
      throw Exception("Registry file " + source + ", line " + std::to_string(b.line) + ": " + what);
    };
    if (!SplitRoot(b.fullPath, &s.hive, &rest)) fail("key \"" + b.fullPath + "\" is not under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
    try {
      s.path = NormalizeKey(rest);
      for (const Value& v : b.values) CheckValueName(v.name);
    } catch (const Exception& e) {
      fail(e.Message());
    }
    if (b.removeKey && s.path.empty()) fail("the root of a hive cannot be deleted");
    steps.push_back(s);
  }
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    bool any = std::any_of(steps.begin(), steps.end(), [&](const Step& s) { return s.hive == hive; });
    if (!any) continue;
    Modify(hive, [&](HiveData& data) {
      for (const Step& s : steps) {
        if (s.hive != hive) continue;
        if (s.block->removeKey) {
          data.keys.erase(std::remove_if(data.keys.begin(), data.keys.end(),
                                         [&](const Key& k) { return IsUnder(k.path, s.path); }),
                          data.keys.end());
          continue;
        }
        Key& target = data.Ensure(s.path);
        for (const Value& v : s.block->values) PutValue(target, v);
        for (const std::string& name : s.block->removedValues) {
          target.values.erase(std::remove_if(target.values.begin(), target.values.end(),
                                             [&](const Value& v) { return EqNoCase(v.name, name); }),
                              target.values.end());
        }
      }
      return true;
    });
  }
}

std::optional<HiveDamage> CheckHive(Hive hive) {
  std::string file = HiveFile(hive);
  std::string bytes;
  if (!ReadWholeFile(file, &bytes)) return std::nullopt;
  try {
    ParseHive(hive, file, bytes);
    return std::nullopt;
  } catch (const RegTextError& e) {
    return HiveDamage{hive, file, e.Line(), e.What()};
  }
}

std::optional<std::string> MoveDamagedHiveAside(Hive hive) {
  std::string folder = HiveFolder(hive);
  std::string file = HiveFile(hive);
  if (!CheckHive(hive)) return std::nullopt;
  // Under the hive's lock, so that no writer comes between the check and the rename.
  HiveLock lock(folder + "/." + HiveName(hive) + ".lock");
  if (!CheckHive(hive)) return std::nullopt;
  const std::string base = file + ".damaged-" + LocalTimeStamp();
  for (int n = 1; n < 100; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // Never over an earlier damaged copy.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) throw Exception("Cannot move registry file " + file + " aside: " + std::strerror(errno));
  }
  throw Exception("Cannot move registry file " + file + " aside: too many damaged copies of this second");
}

std::string ExportRegFile(const std::string& fullKey) {
  Hive hive;
  std::string rest;
  if (!SplitRoot(fullKey, &hive, &rest)) throw Exception("Unknown registry root in \"" + fullKey + "\"");
  std::vector<Key> keys = ExportTree(hive, rest);
  if (keys.empty()) throw Exception("Registry key \"" + fullKey + "\" does not exist");
  return RegText::ToUtf16Le(RegText::Format(ToBlocks(hive, keys), "\r\n"));
}

}  // namespace registry

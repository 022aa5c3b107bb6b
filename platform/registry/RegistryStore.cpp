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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "Exception.h"
#include "HomeFolder.h"
#include "RegText.h"

namespace registry {

namespace {

// How long a writer waits for another process's lock before giving up, and how long a
// read waits before it goes on without the lock.
constexpr int kLockTimeoutMs = 10000;
constexpr int kReadLockTimeoutMs = 2000;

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

// Depth-first order with subkeys sorted by name ignoring case, as the registry editor
// lists them: the registry compares names in upper case, so "_" (after "Z") sorts after
// the letters. Compared part by part in place, without copies: a hive of many keys is
// sorted at every write.
bool KeyLess(const Key& x, const Key& y) {
  const std::string& a = x.path;
  const std::string& b = y.path;
  if (a.empty() || b.empty()) return a.empty() && !b.empty();  // the root has no parts
  size_t i = 0, j = 0;
  while (true) {
    const size_t ie = std::min(a.find('\\', i), a.size());
    const size_t je = std::min(b.find('\\', j), b.size());
    size_t p = i, q = j;
    for (; p < ie && q < je; ++p, ++q) {
      const auto ca = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(a[p])));
      const auto cb = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(b[q])));
      if (ca != cb) return ca < cb;
    }
    if (p < ie || q < je) return p == ie;  // one part begins the other: the shorter first
    const bool aEnds = ie == a.size(), bEnds = je == b.size();
    if (aEnds || bEnds) return aEnds && !bEnds;  // a key before its subkeys
    i = ie + 1;
    j = je + 1;
  }
}

std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The keys of a hive, found by path through an index of their folded paths.
struct HiveData {
  std::vector<Key> keys;

  Key* Find(const std::string& path) {
    if (dirty_) Reindex();
    auto it = index_.find(Fold(path));
    return it == index_.end() ? nullptr : &keys[it->second];
  }

  // Appends a key that is not there yet.
  Key& Add(Key key) {
    keys.push_back(std::move(key));
    if (!dirty_) index_.emplace(Fold(keys.back().path), keys.size() - 1);
    return keys.back();
  }

  // After keys were removed or reordered.
  void Changed() { dirty_ = true; }

  void Sort() {
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    Changed();
  }

  // The key, made with every missing parent when absent (added at the end; a write
  // sorts the keys).
  Key& Ensure(const std::string& path) {
    if (Key* k = Find(path)) return *k;
    if (path.empty()) {
      keys.insert(keys.begin(), Key{"", {}});
      Changed();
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
      Add(Key{prefix, {}});
    }
    return *Find(path);
  }

  void Reindex() {
    index_.clear();
    index_.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) index_.emplace(Fold(keys[i].path), i);
    dirty_ = false;
  }

 private:
  std::unordered_map<std::string, size_t> index_;
  bool dirty_ = true;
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

// A hive file beyond this size is not read: a settings file holds kilobytes, so this
// many is a damaged or foreign file whose reading would cost seconds and memory.
constexpr off_t kMaxHiveBytes = off_t{16} << 20;
constexpr const char* kMaxHiveText = "16 MiB";

// A file's times move in steps of the kernel's clock tick, so a change soon after a
// read may keep its size, times and inode. A hive read sooner than this after its last
// change has its bytes compared as well the next time; an older one is known by them.
constexpr int64_t kSettleNs = 2'000'000'000;

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileIdentity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// A hive as this process last read it from its file (or wrote it there).
struct HiveState {
  bool present = false;  // something was at the path
  FileIdentity identity;
  bool settled = false;  // read long enough after its last change: the identity tells every change
  uint64_t checksum = 0;
  std::optional<HiveDamage> damage;
  std::shared_ptr<HiveData> data = std::make_shared<HiveData>();
};

// Guards the states and keeps this process's uses of the store one at a time.
std::recursive_mutex g_storeMutex;
std::map<std::string, HiveState> g_states;  // by file path

uint64_t Checksum(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool Settled(const FileIdentity& id) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age = (static_cast<int64_t>(now.tv_sec) - id.mtime.tv_sec) * 1'000'000'000 +
                      (static_cast<int64_t>(now.tv_nsec) - id.mtime.tv_nsec);
  return age >= kSettleNs;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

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
    if (!k) k = &data.Add(Key{path, {}});
    for (const Value& v : b.values) PutValue(*k, v);
  }
  return data;
}

std::string PlainReason(const RegTextError& e, bool empty) {
  if (empty) return "the file is empty";
  switch (e.Fault()) {
    case RegTextFault::NotText: return "the file holds bytes that are not text";
    case RegTextFault::CutShort: return "the file is cut short";
    case RegTextFault::NoHeader: return "the file does not begin as a settings file does";
    case RegTextFault::NotASetting: break;
  }
  return "the line is not a setting that the program can read";
}

// A state that holds no keys because of what is at the path.
HiveState Damaged(Hive hive, const std::string& file, const FileIdentity& id, int line, const std::string& what,
                  const std::string& reason, bool movable) {
  HiveState state;
  state.present = true;
  state.identity = id;
  state.damage = HiveDamage{hive, file, line, what, reason, movable};
  return state;
}

// The hive as its file holds it now, read again only when the file changed; a damaged
// file (one that does not parse, is too large, is no plain file or cannot be read)
// holds no keys. Called with g_storeMutex and the hive's lock held.
HiveState& ReadState(Hive hive) {
  const std::string file = HiveFile(hive);
  HiveState& state = g_states[file];
  // Not blocking on a FIFO planted at the path; a folder opens and is told by fstat.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      state = HiveState{};
      return state;
    }
    const std::string why = std::string("the file cannot be read (") + std::strerror(error) + ")";
    state = Damaged(hive, file, {}, 0, why, why, false);
    return state;
  }
  const FileCloser closer(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const std::string why = std::string("the file cannot be read (") + std::strerror(errno) + ")";
    state = Damaged(hive, file, {}, 0, why, why, false);
    return state;
  }
  const FileIdentity id = FileIdentity::Of(st);
  if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
    const char* why = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a plain file";
    state = Damaged(hive, file, id, 0, why, why, false);
    return state;
  }
  if (state.present && state.identity == id && state.settled) return state;
  if (st.st_size > kMaxHiveBytes) {
    const std::string why = std::string("the file is larger than ") + kMaxHiveText;
    state = Damaged(hive, file, id, 0, why, why, true);
    state.settled = true;
    return state;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::string("the file cannot be read (") + std::strerror(errno) + ")";
      state = Damaged(hive, file, id, 0, why, why, false);
      return state;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxHiveBytes)) {  // grew while being read
      const std::string why = std::string("the file is larger than ") + kMaxHiveText;
      state = Damaged(hive, file, id, 0, why, why, true);
      return state;
    }
  }
  const uint64_t checksum = Checksum(bytes);
  const bool settled = Settled(id);
  if (state.present && state.identity == id && state.checksum == checksum) {
    state.settled = settled;
    return state;
  }
  HiveState fresh;
  fresh.present = true;
  fresh.identity = id;
  fresh.checksum = checksum;
  fresh.settled = settled;
  try {
    fresh.data = std::make_shared<HiveData>(ParseHive(hive, file, bytes));
    fresh.data->Reindex();
  } catch (const RegTextError& e) {
    fresh.damage = HiveDamage{hive, file, e.Line(), e.What(), PlainReason(e, bytes.empty()), true};
  }
  state = std::move(fresh);
  return state;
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

std::string LockFile(Hive hive) { return HiveFolder(hive) + "/." + HiveName(hive) + ".lock"; }

// The hive's lock: exclusive for one read-change-write, shared for a read, so that a
// read never meets a writer between its look at the file and its use of it. A shared
// lock is taken only where the lock file exists (a read makes no files), and a read
// that cannot have it in time goes on without it: every writer renames a whole file.
class HiveLock {
 public:
  enum Mode { Exclusive, Shared };
  HiveLock(const std::string& lockFile, Mode mode) {
    const bool shared = mode == Shared;
    fd_ = shared ? ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
                 : ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      if (shared) return;
      throw Exception("Cannot open registry lock " + lockFile + ": " + std::strerror(errno));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(shared ? kReadLockTimeoutMs
                                                                                        : kLockTimeoutMs);
    while (::flock(fd_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(std::exchange(fd_, -1));
        if (shared) return;
        throw Exception("Registry lock " + lockFile + " could not be taken");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~HiveLock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  int fd_ = -1;
};

// The hive for a read, under the shared lock.
const HiveState& ReadForLookup(Hive hive) {
  HiveLock lock(LockFile(hive), HiveLock::Shared);
  return ReadState(hive);
}

// Lock, look at the file (re-read when it changed), change, write a temporary file,
// rename. change returns false when it changed nothing; then no file is written. A
// damaged hive raises HiveDamagedError and is left as it is.
void Modify(Hive hive, const std::function<bool(HiveData&)>& change) {
  std::lock_guard<std::recursive_mutex> guard(g_storeMutex);
  std::string folder = HiveFolder(hive);
  bool shared = hive == Hive::LocalMachine && !std::getenv("MOVRANI_REGISTRY_DIR");
  MakeFolders(folder, shared ? 0755 : 0700);
  std::string file = HiveFile(hive);
  HiveLock lock(LockFile(hive), HiveLock::Exclusive);
  HiveState& state = ReadState(hive);
  if (state.damage) throw HiveDamagedError(*state.damage);
  HiveData data = *state.data;
  if (!change(data)) return;
  data.Sort();
  const std::string text = RegText::Format(ToBlocks(hive, data.keys), "\n");
  try {
    WriteAtomically(file, text, shared ? 0644 : 0600);
  } catch (...) {
    state = HiveState{};  // read afresh next time
    throw;
  }
  // What the file holds now is what this process wrote, under the lock.
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    state = HiveState{};
    return;
  }
  state.present = true;
  state.identity = FileIdentity::Of(st);
  state.settled = false;
  state.checksum = Checksum(text);
  state.damage.reset();
  data.Reindex();
  state.data = std::make_shared<HiveData>(std::move(data));
}

std::optional<Value> GetValue(Hive hive, const std::string& key, const std::string& name) {
  const std::string path = NormalizeKey(key);
  std::lock_guard<std::recursive_mutex> guard(g_storeMutex);
  const HiveState& state = ReadForLookup(hive);
  Value* v = FindValue(state.data->Find(path), name);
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
    data.Changed();
    return existed;
  });
  return existed;
}

std::vector<Key> ExportTree(Hive hive, const std::string& key) {
  std::string path = NormalizeKey(key);
  std::lock_guard<std::recursive_mutex> guard(g_storeMutex);
  HiveData& data = *ReadForLookup(hive).data;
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
          data.Changed();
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
  std::lock_guard<std::recursive_mutex> guard(g_storeMutex);
  return ReadForLookup(hive).damage;
}

std::optional<std::string> MoveDamagedHiveAside(Hive hive) {
  std::lock_guard<std::recursive_mutex> guard(g_storeMutex);
  const std::string file = HiveFile(hive);
  std::optional<HiveDamage> damage = CheckHive(hive);
  if (!damage) return std::nullopt;
  if (!damage->movable) throw Exception("Registry file " + file + " is not moved: " + damage->reason);
  // Under the hive's lock, so that no writer comes between the check and the rename.
  HiveLock lock(LockFile(hive), HiveLock::Exclusive);
  damage = ReadState(hive).damage;
  if (!damage) return std::nullopt;
  if (!damage->movable) throw Exception("Registry file " + file + " is not moved: " + damage->reason);
  const std::string base = file + ".damaged-" + LocalTimeStamp();
  for (int n = 1; n < 100; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // Never over an earlier damaged copy.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      g_states.erase(file);
      return target;
    }
    if (errno != EEXIST) throw Exception("Cannot move registry file " + file + " aside: " + std::strerror(errno));
  }
  throw Exception("Cannot move registry file " + file + " aside: too many damaged copies of this second");
}

HiveDamagedError::HiveDamagedError(const HiveDamage& damage)
    : Exception("Registry file " + damage.file + (damage.line > 0 ? ", line " + std::to_string(damage.line) : "") +
                ": " + damage.what),
      damage_(damage) {}

std::string ExportRegFile(const std::string& fullKey) {
  Hive hive;
  std::string rest;
  if (!SplitRoot(fullKey, &hive, &rest)) throw Exception("Unknown registry root in \"" + fullKey + "\"");
  std::vector<Key> keys = ExportTree(hive, rest);
  if (keys.empty()) throw Exception("Registry key \"" + fullKey + "\" does not exist");
  return RegText::ToUtf16Le(RegText::Format(ToBlocks(hive, keys), "\r\n"));
}

}  // namespace registry

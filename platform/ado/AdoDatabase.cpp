#include "AdoDatabase.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "AccessImport.h"
#include "AccessText.h"
#include "CEnv.h"
#include "Exception.h"

namespace {

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::weak_ptr<AdoDatabase>>& Cache() {
  static std::map<std::string, std::weak_ptr<AdoDatabase>> c;
  return c;
}

// A path as the path part of a SQLite file URI.
std::string UriPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Where the SQLite copy of an Access file lives: a new file in the user's private
// temporary folder, so that the copy (larger than the Access file, as its dates are
// texts) stays out of the process's memory. In memory when that folder is unusable.
std::string ScratchFile() {
  try {
    std::string tmpl = CEnv::PrivateTempFolder() + "/access-copy-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return name.data();
    }
  } catch (const Exception&) {
  }
  return ":memory:";
}

thread_local AdoDatabase::RowSink* t_sink = nullptr;
thread_local AdoDatabase::OwnHandles* t_own = nullptr;

void RowsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  AdoDatabase::RowSink* sink = t_sink;
  if (!sink || !*sink) return;
  try {
    (*sink)(AdoRowValues(argc, argv));
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void RowsFinal(sqlite3_context* ctx) { sqlite3_result_null(ctx); }

}  // namespace

void AdoDatabase::ConfigureSqlite() {
  // Without memory statistics SQLite takes no process-wide lock for every allocation,
  // so statements on several threads do not wait for each other. Set before SQLite's
  // first use; refused (and left) when something else started it already.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

std::shared_ptr<AdoDatabase> AdoDatabase::OpenFile(const std::string& path) {
  ConfigureSqlite();
  if (path.empty()) throw Exception("No database file is named");
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    throw Exception(path + ": " + (errno == ENOENT ? std::string("the file does not exist") : std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) throw Exception(path + ": is a folder, not a database file");

  char signature[32] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(path + ": the file cannot be read (" + std::strerror(errno) + ")");
    in.read(signature, sizeof signature);
  }
  Kind kind;
  if (std::memcmp(signature, "SQLite format 3", 16) == 0)
    kind = Kind::SQLite;
  else if (std::memcmp(signature + 4, "Standard Jet DB", 15) == 0 || std::memcmp(signature + 4, "Standard ACE DB", 15) == 0)
    kind = Kind::Access;
  else
    throw Exception(path + ": not a SQLite or Microsoft Access database (damaged or another kind of file)");

  std::string identity = IdentityOf(path);

  // A thread inside an OwnHandles scope reads SQLite files through handles of its own,
  // so that its statements run beside those of other threads.
  if (kind == Kind::SQLite && t_own) {
    auto& mine = t_own->handles_[identity];
    if (!mine) mine = Create(path, identity, kind, signature);
    return mine;
  }

  // One copy per file while anything uses it; the lock also keeps two callers from
  // importing the same Access file at once.
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
  if (auto live = cache[identity].lock()) return live;
  std::shared_ptr<AdoDatabase> db = Create(path, identity, kind, signature);
  cache[identity] = db;
  return db;
}

std::shared_ptr<AdoDatabase> AdoDatabase::Create(const std::string& path, const std::string& identity, Kind kind,
                                                 const char* signature) {
  std::shared_ptr<AdoDatabase> db(new AdoDatabase());
  db->path_ = path;
  db->identity_ = identity;
  db->kind_ = kind;
  int flags = SQLITE_OPEN_FULLMUTEX;
  int rc;
  // A file in write-ahead-log mode would get "-wal" and "-shm" files beside it even when
  // opened read-only; such a file is opened as immutable, which reads it as it lies.
  const bool wal = kind == Kind::SQLite && (signature[18] == 2 || signature[19] == 2);
  if (kind == Kind::SQLite && wal)
    rc = sqlite3_open_v2(("file:" + UriPath(path) + "?immutable=1").c_str(), &db->db_,
                         flags | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  else if (kind == Kind::SQLite)
    rc = sqlite3_open_v2(path.c_str(), &db->db_, flags | SQLITE_OPEN_READONLY, nullptr);
  else
    rc = sqlite3_open_v2(ScratchFile().c_str(), &db->db_, flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (kind == Kind::Access && rc == SQLITE_OK) {
    // The copy's file is unlinked at once: it lives only while open and goes with the
    // process. No journal: a failed import drops the whole copy anyway.
    const char* file = sqlite3_db_filename(db->db_, "main");
    if (file && *file) ::unlink(file);
    Exec(db->db_, "PRAGMA journal_mode=OFF");
    Exec(db->db_, "PRAGMA synchronous=OFF");
  }
  if (rc != SQLITE_OK) {
    std::string msg = db->db_ ? sqlite3_errmsg(db->db_) : sqlite3_errstr(rc);
    throw Exception(path + ": cannot open the database (" + msg + ")");
  }
  AccessText::Install(db->db_);
  sqlite3_create_function_v2(db->db_, "ado_rows", -1, SQLITE_UTF8, nullptr, nullptr, RowsStep, RowsFinal, nullptr);
  // Sorting and temporary results stay in memory, never in a shared temporary folder.
  Exec(db->db_, "PRAGMA temp_store=MEMORY");
  if (kind == Kind::Access) AccessImport::Run(path, db->db_);
  Exec(db->db_, "PRAGMA query_only=1");

  // A damaged SQLite file fails here rather than at the first query.
  char* err = nullptr;
  if (sqlite3_exec(db->db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw Exception(path + ": the database is damaged or cannot be read (" + msg + ")");
  }
  return db;
}

std::string AdoDatabase::IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    throw Exception(path + ": " + (errno == ENOENT ? std::string("the file does not exist") : std::strerror(errno)));
  char real[PATH_MAX];
  std::string canonical = realpath(path.c_str(), real) ? std::string(real) : path;
  return canonical + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

AdoDatabase::~AdoDatabase() {
  if (db_) sqlite3_close_v2(db_);
}

std::string AdoDatabase::LastError() const { return db_ ? sqlite3_errmsg(db_) : "database closed"; }

AdoDatabase::SinkScope::SinkScope(RowSink sink) : sink_(std::move(sink)), previous_(t_sink) { t_sink = &sink_; }
AdoDatabase::SinkScope::~SinkScope() { t_sink = previous_; }

AdoDatabase::OwnHandles::OwnHandles() : previous_(t_own) { t_own = this; }
AdoDatabase::OwnHandles::~OwnHandles() { t_own = previous_; }

bool AdoRowValues::IsNull(int i) const { return sqlite3_value_type(values_[i]) == SQLITE_NULL; }
bool AdoRowValues::IsInteger(int i) const { return sqlite3_value_type(values_[i]) == SQLITE_INTEGER; }
bool AdoRowValues::IsText(int i) const { return sqlite3_value_type(values_[i]) == SQLITE_TEXT; }
bool AdoRowValues::IsFloat(int i) const { return sqlite3_value_type(values_[i]) == SQLITE_FLOAT; }
std::string_view AdoRowValues::Bytes(int i) const {
  const char* b = static_cast<const char*>(sqlite3_value_blob(values_[i]));
  return std::string_view(b ? b : "", static_cast<size_t>(sqlite3_value_bytes(values_[i])));
}
int64_t AdoRowValues::Integer(int i) const { return sqlite3_value_int64(values_[i]); }
double AdoRowValues::Float(int i) const { return sqlite3_value_double(values_[i]); }
std::string_view AdoRowValues::Text(int i) const {
  const char* t = reinterpret_cast<const char*>(sqlite3_value_text(values_[i]));
  return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(values_[i])));
}

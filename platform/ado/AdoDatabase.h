// An open month database as the queries of this layer use it: one SQLite handle per
// file, shared by everything that has the file open and closed with the last user
// (a thread may take handles of its own for SQLite files, see OwnHandles).
// SQLite files are opened read-only (a file in write-ahead-log mode as immutable, so
// that no "-wal" or "-shm" file appears beside it); Access files are imported once
// (AccessImport) into a SQLite copy in an unlinked file of the user's private temporary
// folder (in memory when that folder cannot be used), gone when the copy is closed. Every handle compares texts as Access does
// (AccessText). The file on disk is never written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_value;

// The arguments of one row given to the aggregate ado_rows(...) (see AdoDatabase).
class AdoRowValues {
 public:
  AdoRowValues(int count, sqlite3_value** values) : count_(count), values_(values) {}
  int Count() const { return count_; }
  bool IsNull(int i) const;
  bool IsInteger(int i) const;
  bool IsText(int i) const;
  bool IsFloat(int i) const;
  int64_t Integer(int i) const;
  double Float(int i) const;
  std::string_view Text(int i) const;   // valid during the call
  std::string_view Bytes(int i) const;  // a blob's bytes, valid during the call

 private:
  int count_;
  sqlite3_value** values_;
};

class AdoDatabase {
 public:
  enum class Kind { SQLite, Access };

  // The shared database of the file; Exception "PATH: reason" when it cannot be opened.
  static std::shared_ptr<AdoDatabase> OpenFile(const std::string& path);

  ~AdoDatabase();
  AdoDatabase(const AdoDatabase&) = delete;
  AdoDatabase& operator=(const AdoDatabase&) = delete;

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }
  Kind FileKind() const { return kind_; }
  // Names this copy of the file: path, size and modification time. Caches built over
  // the database key on it.
  const std::string& Identity() const { return identity_; }

  // Sets SQLite up as this layer wants it: without memory statistics, so that
  // statements on several threads take no process-wide lock for every allocation.
  // OpenFile calls it; a program that uses SQLite before its first OpenFile (to write a
  // month, say) calls it first, as SQLite takes the setting only before its first use.
  static void ConfigureSqlite();

  // The identity that OpenFile would give the file now; Exception when it is missing.
  static std::string IdentityOf(const std::string& path);

  // The message of the handle's last error.
  std::string LastError() const;

  // Statements may use the aggregate ado_rows(a, b, ...): it returns null and hands the
  // arguments of every row it aggregates to the sink of the calling thread, so that one
  // statement computes its SQL aggregates and feeds the caller's own counting in the same
  // scan, without an API call per row. Without a sink the rows are ignored. An exception
  // from the sink fails the statement with its message. The scope sets the thread's sink
  // and puts back the one before.
  using RowSink = std::function<void(const AdoRowValues&)>;
  class SinkScope {
   public:
    explicit SinkScope(RowSink sink);
    ~SinkScope();
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

   private:
    RowSink sink_;
    RowSink* previous_;
  };

  // While a scope lives, SQLite files that its thread opens get handles of its own, one
  // per file, kept until the scope ends, so that its statements run beside those of
  // other threads instead of waiting for the shared handle. Access files keep their one
  // shared copy (importing is costly and the copy cannot be opened again).
  class OwnHandles {
   public:
    OwnHandles();
    ~OwnHandles();
    OwnHandles(const OwnHandles&) = delete;
    OwnHandles& operator=(const OwnHandles&) = delete;

   private:
    friend class AdoDatabase;
    std::map<std::string, std::shared_ptr<AdoDatabase>> handles_;
    OwnHandles* previous_;
  };

 private:
  AdoDatabase() = default;
  static std::shared_ptr<AdoDatabase> Create(const std::string& path, const std::string& identity, Kind kind,
                                             const char* signature);
  sqlite3* db_ = nullptr;
  std::string path_;
  std::string identity_;
  Kind kind_ = Kind::SQLite;
};

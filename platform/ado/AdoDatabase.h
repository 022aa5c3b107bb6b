// An open month database as the queries of this layer use it: one SQLite handle per
// file, shared by everything that has the file open and closed with the last user.
// SQLite files are opened read-only (a file in write-ahead-log mode as immutable, so
// that no "-wal" or "-shm" file appears beside it); Access files are imported into an in-memory
// SQLite database once (AccessImport). Every handle compares texts as Access does
// (AccessText). The file on disk is never written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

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

  // The identity that OpenFile would give the file now; Exception when it is missing.
  static std::string IdentityOf(const std::string& path);

  // The message of the handle's last error.
  std::string LastError() const;

 private:
  AdoDatabase() = default;
  sqlite3* db_ = nullptr;
  std::string path_;
  std::string identity_;
  Kind kind_ = Kind::SQLite;
};

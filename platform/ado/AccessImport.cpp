#include "AccessImport.h"

#include <mdbtools.h>
#include <sqlite3.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Exception.h"
#include "TDateTime.h"

namespace {

constexpr size_t kBindSize = 256 * 1024;

std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string DeclaredType(MdbHandle* mdb, const MdbColumn* col) {
  switch (col->col_type) {
    case MDB_BOOL: return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT: return "SMALLINT";
    case MDB_LONGINT:
    case MDB_COMPLEX: return "INTEGER";
    case MDB_MONEY: return "CURRENCY REAL";
    case MDB_FLOAT: return "REAL";
    case MDB_DOUBLE: return "DOUBLE";
    case MDB_NUMERIC: return "DECIMAL DOUBLE";
    case MDB_DATETIME: return "DATETIME";
    case MDB_TEXT: {
      int chars = IS_JET3(mdb) ? col->col_size : col->col_size / 2;
      if (chars <= 0) chars = 255;
      return "VARCHAR(" + std::to_string(chars) + ") COLLATE NOCASE";
    }
    case MDB_MEMO: return "LONGTEXT COLLATE NOCASE";
    case MDB_REPID: return "GUID";
    case MDB_BINARY:
    case MDB_OLE:
    default: return "BLOB";
  }
}

// Sets the C locale on this thread while libmdb formats numbers, and restores it.
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (c_) old_ = uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_) {
      uselocale(old_);
      freelocale(c_);
    }
  }

 private:
  locale_t c_;
  locale_t old_ = nullptr;
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

void Exec(sqlite3* db, const std::string& sql, const std::string& path) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw Exception(path + ": cannot copy the Access data (" + msg + ")");
  }
}

bool ParseDouble(const char* s, double* out) {
  std::string t(s);
  for (char& c : t)
    if (c == ',') c = '.';
  auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
  return r.ec == std::errc();
}

void ImportTable(MdbHandle* mdb, MdbCatalogEntry* entry, sqlite3* db, const std::string& path) {
  MdbTableDef* table = mdb_read_table(entry);
  if (!table) throw Exception(path + ": cannot read the table \"" + std::string(entry->object_name) + "\"");
  std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> tableGuard(table, mdb_free_tabledef);
  mdb_read_columns(table);
  const unsigned ncols = table->num_cols;
  const std::string tableName = entry->object_name;

  std::string create = "CREATE TABLE " + QuoteName(tableName) + " (";
  std::string insert = "INSERT INTO " + QuoteName(tableName) + " VALUES (";
  std::vector<MdbColumn*> cols(ncols);
  for (unsigned i = 0; i < ncols; ++i) {
    cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (i) {
      create += ", ";
      insert += ", ";
    }
    create += QuoteName(cols[i]->name) + " " + DeclaredType(mdb, cols[i]);
    insert += "?";
  }
  create += ")";
  insert += ")";
  Exec(db, create, path);
  if (ncols == 0) return;

  std::vector<std::vector<char>> bound(ncols, std::vector<char>(kBindSize));
  std::vector<int> lens(ncols, 0);
  for (unsigned i = 0; i < ncols; ++i) mdb_bind_column(table, static_cast<int>(i + 1), bound[i].data(), &lens[i]);

  Statement ins;
  if (sqlite3_prepare_v2(db, insert.c_str(), -1, &ins.stmt, nullptr) != SQLITE_OK)
    throw Exception(path + ": cannot copy the table \"" + tableName + "\" (" + sqlite3_errmsg(db) + ")");

  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) {
    sqlite3_reset(ins.stmt);
    for (unsigned i = 0; i < ncols; ++i) {
      MdbColumn* col = cols[i];
      const int p = static_cast<int>(i + 1);
      const char* text = bound[i].data();
      const unsigned char* pg = mdb->pg_buf;
      const int start = col->cur_value_start;
      const int len = col->cur_value_len;
      switch (col->col_type) {
        case MDB_BOOL:
          sqlite3_bind_int(ins.stmt, p, std::strcmp(text, "0") == 0 || text[0] == 0 ? 0 : 1);
          continue;
        default: break;
      }
      if (len == 0) {
        sqlite3_bind_null(ins.stmt, p);
        continue;
      }
      switch (col->col_type) {
        case MDB_BYTE: sqlite3_bind_int(ins.stmt, p, pg[start]); break;
        case MDB_INT: sqlite3_bind_int(ins.stmt, p, static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, start))); break;
        case MDB_LONGINT:
        case MDB_COMPLEX:
          sqlite3_bind_int64(ins.stmt, p, static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, start)));
          break;
        case MDB_FLOAT: sqlite3_bind_double(ins.stmt, p, mdb_get_single(mdb->pg_buf, start)); break;
        case MDB_DOUBLE: sqlite3_bind_double(ins.stmt, p, mdb_get_double(mdb->pg_buf, start)); break;
        case MDB_MONEY: {
          int64_t raw = 0;
          std::memcpy(&raw, pg + start, 8);  // little-endian 64-bit, 4 decimal places
          sqlite3_bind_double(ins.stmt, p, static_cast<double>(raw) / 10000.0);
          break;
        }
        case MDB_DATETIME: {
          std::string iso = TDateTime(mdb_get_double(mdb->pg_buf, start)).IsoText(' ');
          sqlite3_bind_text(ins.stmt, p, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
          break;
        }
        case MDB_NUMERIC: {
          double d = 0;
          if (ParseDouble(text, &d))
            sqlite3_bind_double(ins.stmt, p, d);
          else
            sqlite3_bind_text(ins.stmt, p, text, -1, SQLITE_TRANSIENT);
          break;
        }
        case MDB_BINARY: sqlite3_bind_blob(ins.stmt, p, pg + start, len, SQLITE_TRANSIENT); break;
        case MDB_OLE: {
          size_t size = 0;
          void* data = mdb_ole_read_full(mdb, col, &size);
          if (data) {
            sqlite3_bind_blob64(ins.stmt, p, data, size, SQLITE_TRANSIENT);
            free(data);
          } else {
            sqlite3_bind_null(ins.stmt, p);
          }
          break;
        }
        default:  // texts, memos, replication ids: libmdb's UTF-8 text
          sqlite3_bind_text(ins.stmt, p, text, lens[i], SQLITE_TRANSIENT);
          break;
      }
    }
    if (sqlite3_step(ins.stmt) != SQLITE_DONE)
      throw Exception(path + ": cannot copy a row of \"" + tableName + "\" (" + sqlite3_errmsg(db) + ")");
  }
}

}  // namespace

void AccessImport::Run(const std::string& path, sqlite3* target) {
  CLocaleScope cLocale;
  MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (!mdb) throw Exception(path + ": the Access database cannot be read (damaged or not an Access file)");
  std::unique_ptr<MdbHandle, void (*)(MdbHandle*)> guard(mdb, mdb_close);
  mdb_set_bind_size(mdb, kBindSize);
  mdb_set_boolean_fmt_numbers(mdb);
  if (!mdb_read_catalog(mdb, MDB_TABLE))
    throw Exception(path + ": the Access database cannot be read (no catalog)");

  Exec(target, "BEGIN", path);
  try {
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
      ImportTable(mdb, entry, target, path);
    }
    Exec(target, "COMMIT", path);
  } catch (...) {
    sqlite3_exec(target, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

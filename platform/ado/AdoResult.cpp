/*
 * Runs one query and serves its rows by index. The constructor first tries the indexed path: for a
 * plain single-table SELECT it prepares a one-row statement by rowid and collects the result's row
 * ids, and any Exception on that path falls back to reading the whole result into memory. Row ids
 * come either from one scan through the ado_rows aggregate that checks the stored order against
 * the ORDER BY column (split into row-id ranges read side by side when the table is large), or
 * from SQLite running the statement's own rowid query. Row then reads indexed rows on demand
 * through rowStmt_ and a fixed slot cache; materialized rows are returned directly.
 */
#include "AdoResult.h"

#include <sqlite3.h>

#include <QString>

#include <algorithm>
#include <cctype>

#include "AccessText.h"
#include "AdoDatabase.h"
#include "AdoRowIdRanges.h"
#include "AdoSqlText.h"
#include "Exception.h"

namespace {

// Owns a prepared statement and finalizes it on every way out of the scope, including the
// Exceptions thrown by Fail.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// Values are bound by the names "?1", "?2", … so that params[i] reaches marker number i+1; a
// number the statement does not contain (idx <= 0) is skipped, so one params vector serves
// statements that use only some markers.
void Bind(sqlite3_stmt* stmt, const std::vector<TFieldValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    std::string name = "?" + std::to_string(i + 1);
    int idx = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (idx <= 0) continue;
    const TFieldValue& v = params[i];
    // Texts and blobs are bound with SQLITE_TRANSIENT, so SQLite takes its own copy; every
    // alternative not listed here, monostate included, binds NULL.
    if (auto* n = std::get_if<int64_t>(&v))
      sqlite3_bind_int64(stmt, idx, *n);
    else if (auto* d = std::get_if<double>(&v))
      sqlite3_bind_double(stmt, idx, *d);
    else if (auto* s = std::get_if<std::string>(&v))
      sqlite3_bind_text(stmt, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto* b = std::get_if<TBlobValue>(&v))
      sqlite3_bind_blob(stmt, idx, b->Bytes.data(), static_cast<int>(b->Bytes.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(stmt, idx);
  }
}

}  // namespace

// Tests are substring matches on the upper-cased declaration, so their order decides: "BIGINT" and
// "SMALLINT" must be tried before "INT", e.g. "TINYINT" gives ftSmallint with size 2, "INTEGER"
// gives ftInteger with size 4.
TFieldType AdoResult::TypeOfDeclared(const std::string& declared, int* size) {
  QString d = QString::fromStdString(declared).toUpper();
  auto has = [&](const char* s) { return d.contains(QLatin1String(s)); };
  *size = 0;
  // An empty declaration, as an expression column has, stays ftUnknown so that OpenMaterialized
  // can take the type from the values.
  if (d.isEmpty()) return ftUnknown;
  if (has("BOOL") || has("BIT") || has("YESNO") || has("LOGICAL")) return *size = 2, ftBoolean;
  if (has("DATE") || has("TIME")) return *size = 8, ftDateTime;
  if (has("CURRENCY") || has("MONEY")) return *size = 8, ftCurrency;
  if (has("GUID") || has("UNIQUEIDENTIFIER")) return *size = 38, ftGuid;
  if (has("BIGINT") || has("INT64") || has("LONGLONG")) return *size = 8, ftLargeint;
  if (has("SMALLINT") || has("TINYINT") || has("BYTE") || has("SHORT")) return *size = 2, ftSmallint;
  if (has("INT")) return *size = 4, ftInteger;
  if (has("MEMO") || has("LONGTEXT") || has("CLOB") || has("NTEXT")) return ftMemo;
  if (has("CHAR") || has("TEXT") || has("STRING")) {
    // The length is the number in parentheses: for "VARCHAR(40)" open is 7, close is 10, mid(8, 2)
    // is "40", so size is 40; without a positive number it stays 255.
    int open = d.indexOf(u'(');
    int len = 255;
    if (open >= 0) {
      int close = d.indexOf(u')', open);
      bool ok = false;
      int n = d.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
      if (ok && n > 0) len = n;
    }
    *size = len;
    return ftWideString;
  }
  if (has("BLOB") || has("BINARY") || has("OLE") || has("IMAGE")) return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") || has("SINGLE"))
    return *size = 8, ftFloat;
  // Anything unmatched is treated as text, with size left at 0.
  return ftWideString;
}

AdoResult::AdoResult(std::shared_ptr<AdoDatabase> database, const std::string& sql,
                     const std::vector<TFieldValue>& params)
    : database_(std::move(database)), sql_(sql), cache_(kCacheSlots) {
  // Both paths prepare marked.text; sql_ serves only for messages and Sql().
  AdoSqlText::Marked marked = AdoSqlText::MarkParameters(sql);
  if (auto plain = AdoSqlText::AsPlainSelect(marked.text)) {
    try {
      OpenIndexed(plain->table, plain->selectList, plain->rest, params);
      return;
    } catch (const Exception&) {
      // a source without row ids (a view): read the result as it is below
      sqlite3_finalize(rowStmt_);
      rowStmt_ = nullptr;
      rowIds_.clear();
      // ReadColumns appends, so the columns read on the indexed path are dropped before
      // OpenMaterialized reads them again; Fail inside the indexed path also lands in this catch.
      columns_.clear();
      indexed_ = false;
    }
  }
  OpenMaterialized(marked.text, params);
}

AdoResult::~AdoResult() { sqlite3_finalize(rowStmt_); }

void AdoResult::Fail(const std::string& what) const {
  // Gives e.g. Cannot run "SELECT a FROM t" on /data/m.db: no such column.
  throw Exception("Cannot run \"" + sql_ + "\" on " + database_->Path() + ": " + what);
}

namespace {

// One value of the sort column, as ORDER BY compares it: nulls first, then numbers,
// texts by the column's collation, blobs by their bytes.
class SortKey {
 public:
  // Ranks null 0, number 1, text 2, blob 3, so values of different kinds compare by rank before
  // value.
  void Read(const AdoRowValues& row, int col) {
    if (row.IsNull(col)) {
      rank_ = 0;
    } else if (row.IsInteger(col)) {
      rank_ = 1, integer_ = true, i_ = row.Integer(col);
    } else if (row.IsFloat(col)) {
      rank_ = 1, integer_ = false, d_ = row.Float(col);
    } else if (row.IsText(col)) {
      rank_ = 2;
      std::string_view t = row.Text(col);
      t_.assign(t.data(), t.size());
    } else {
      rank_ = 3;
      std::string_view b = row.Bytes(col);
      t_.assign(b.data(), b.size());
    }
  }
  // <0, 0, >0; noCase compares texts ignoring case as the NOCASE collation does here.
  int Compare(const SortKey& o, bool noCase) const {
    if (rank_ != o.rank_) return rank_ < o.rank_ ? -1 : 1;
    if (rank_ == 1) {
      // Two integers compare exactly; a mix with a float compares as doubles.
      if (integer_ && o.integer_) return i_ < o.i_ ? -1 : i_ > o.i_ ? 1 : 0;
      double x = Number(), y = o.Number();
      return x < y ? -1 : x > y ? 1 : 0;
    }
    if (rank_ == 2 && noCase) return AccessText::Compare(t_, o.t_);
    // Blobs, and texts under BINARY, compare by their bytes.
    if (rank_ >= 2) return t_.compare(o.t_);
    return 0;
  }

 private:
  double Number() const { return integer_ ? static_cast<double>(i_) : d_; }
  int rank_ = 0;
  bool integer_ = false;
  int64_t i_ = 0;
  double d_ = 0;
  std::string t_;
};

// The ids of one statement "SELECT ado_rows(rowid, <sort column>) ...", checked to be in
// the order of the sort column, with the first and last key.
struct IdRun {
  std::vector<int64_t> ids;
  SortKey first, last;
  bool outOfOrder = false;
  std::string error;  // the statement failed while running

  // False when the statement cannot be prepared.
  bool Scan(sqlite3* db, const std::string& sql, const std::vector<TFieldValue>& params, bool noCase) {
    Stmt stmt;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt.s, nullptr) != SQLITE_OK) return false;
    Bind(stmt.s, params);
    SortKey keys[2];
    int current = 0;
    AdoDatabase::SinkScope sink([&](const AdoRowValues& row) {
      keys[current].Read(row, 1);
      if (!ids.empty() && keys[current].Compare(keys[1 - current], noCase) < 0) {
        outOfOrder = true;
        throw Exception("out of order");
      }
      if (ids.empty()) first = keys[current];
      ids.push_back(row.Integer(0));
      current = 1 - current;
    });
    int rc;
    // The aggregate returns a single null row; the work happens in the sink.
    while ((rc = sqlite3_step(stmt.s)) == SQLITE_ROW) {
    }
    if (outOfOrder) {
      // The ids are dropped and true is returned, so the caller can tell an order break from a
      // statement that cannot be prepared.
      ids.clear();
      return true;
    }
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    // current has flipped after the last row, so the other slot holds the last key read.
    if (!ids.empty()) last = keys[1 - current];
    return true;
  }
};

}  // namespace

bool AdoResult::ReadIdsInStoredOrder(const std::string& table, const std::string& rest,
                                     const std::vector<TFieldValue>& params) {
  // Month files are written in the order of the sort column, so the sort is mostly
  // work for nothing: the ids are read in stored order with the column beside them,
  // and the statement is sorted only when a row turns out of order.
  auto ordered = AdoSqlText::AsSingleAscendingOrder(rest);
  // Only a single ascending ORDER BY qualifies.
  if (!ordered) return false;
  sqlite3* db = database_->Handle();
  // ORDER BY compares by the column's collation: plain bytes, or NOCASE; anything else
  // is left to SQLite's own sort.
  Stmt probe;
  if (sqlite3_prepare_v2(db, ("SELECT " + ordered->column + " FROM " + table).c_str(), -1, &probe.s, nullptr) !=
      SQLITE_OK)
    return false;
  const char* tab = sqlite3_column_table_name(probe.s, 0);
  const char* origin = sqlite3_column_origin_name(probe.s, 0);
  const char* collation = nullptr;
  // A column without an origin in the table, such as an expression, or without a known collation
  // gives false.
  if (!tab || !origin ||
      sqlite3_table_column_metadata(db, sqlite3_column_database_name(probe.s, 0), tab, origin, nullptr, &collation,
                                    nullptr, nullptr, nullptr) != SQLITE_OK ||
      !collation)
    return false;
  const bool noCase = sqlite3_stricmp(collation, "NOCASE") == 0;
  // SortKey reproduces only BINARY and NOCASE.
  if (!noCase && sqlite3_stricmp(collation, "BINARY") != 0) return false;

  // The filter's condition, to be joined with a row-id range.
  std::string condition;
  bool split = database_->FileKind() == AdoDatabase::Kind::SQLite;
  if (!ordered->filter.empty()) {
    const std::string& f = ordered->filter;
    // With a filter, ranges are used only when it starts with "WHERE" and a blank, so that the
    // rest can be joined with AND to a range condition.
    split = split && f.size() > 5 && sqlite3_strnicmp(f.c_str(), "WHERE", 5) == 0 &&
            std::isspace(static_cast<unsigned char>(f[5]));
    condition = f.substr(std::min<size_t>(5, f.size()));
  }
  // Up to four threads, each taking the next of four times as many ranges.
  const int threads = std::min(4, AdoRowIdRanges::Workers());
  std::vector<AdoRowIdRanges::Range> ranges;
  // E.g. with Workers() at 8, threads is 4 and 16 ranges are asked for; fewer than two ranges fall
  // back to one scan on the shared handle.
  if (split && threads > 1) ranges = AdoRowIdRanges::Of(*database_, table, 4 * threads, int64_t{1} << 15);
  if (ranges.size() < 2) {
    IdRun run;
    const std::string sql = "SELECT ado_rows(rowid, " + ordered->column + ") FROM " + table +
                            (ordered->filter.empty() ? std::string() : " " + ordered->filter);
    if (!run.Scan(db, sql, params, noCase)) return false;
    // A row out of order returns false, and OpenIndexed lets SQLite sort instead.
    if (run.outOfOrder) return false;
    if (!run.error.empty()) Fail(run.error);
    rowIds_ = std::move(run.ids);
    return true;
  }

  // A large table is read in row-id ranges side by side, and the ranges are joined in
  // order.
  auto rangeSql = [&](const AdoRowIdRanges::Range& r) {
    std::string where = AdoRowIdRanges::Condition(r);
    if (!condition.empty()) where += " AND (" + condition + ")";
    return "SELECT ado_rows(rowid, " + ordered->column + ") FROM " + table + " WHERE " + where;
  };
  std::vector<IdRun> runs(ranges.size());
  const bool ok = AdoRowIdRanges::ReadSideBySide(
      database_, ranges.size(), threads, [&](size_t i, const std::shared_ptr<AdoDatabase>& on) {
        // Each range writes only its own IdRun, so the callbacks share no state.
        runs[i] = IdRun();
        return runs[i].Scan(on->Handle(), rangeSql(ranges[i]), params, noCase);
      });
  if (!ok) return false;
  size_t total = 0;
  const IdRun* before = nullptr;
  // Every range must be ordered inside, and the last key of the previous non-empty range must not
  // exceed the first key of the next; otherwise joining them would not give a sorted result, and
  // false falls back.
  for (const IdRun& run : runs) {
    if (run.outOfOrder) return false;
    if (!run.error.empty()) Fail(run.error);
    if (run.ids.empty()) continue;
    if (before && before->last.Compare(run.first, noCase) > 0) return false;
    before = &run;
    total += run.ids.size();
  }
  rowIds_.reserve(total);
  for (const IdRun& run : runs) rowIds_.insert(rowIds_.end(), run.ids.begin(), run.ids.end());
  return true;
}

void AdoResult::OpenIndexed(const std::string& table, const std::string& selectList, const std::string& rest,
                            const std::vector<TFieldValue>& params) {
  sqlite3* db = database_->Handle();
  // Prepared first, so that a source without row ids throws here, before any ids are read, and the
  // constructor falls back to materializing.
  std::string rowSql = "SELECT " + selectList + " FROM " + table + " WHERE rowid = ?";
  if (sqlite3_prepare_v2(db, rowSql.c_str(), -1, &rowStmt_, nullptr) != SQLITE_OK)
    throw Exception(database_->LastError());
  ReadColumns(rowStmt_);
  if (!ReadIdsInStoredOrder(table, rest, params)) {
    // Without a stored order SQLite applies the filter and ORDER BY itself and returns only the
    // ids.
    std::string idSql = "SELECT rowid FROM " + table + (rest.empty() ? std::string() : " " + rest);
    Stmt ids;
    if (sqlite3_prepare_v2(db, idSql.c_str(), -1, &ids.s, nullptr) != SQLITE_OK)
      throw Exception(database_->LastError());
    Bind(ids.s, params);
    int rc;
    while ((rc = sqlite3_step(ids.s)) == SQLITE_ROW) rowIds_.push_back(sqlite3_column_int64(ids.s, 0));
    if (rc != SQLITE_DONE) Fail(database_->LastError());
  }
  // Only the ids stay for the life of the result, 8 bytes a row.
  rowIds_.shrink_to_fit();
  count_ = static_cast<int>(rowIds_.size());
  indexed_ = true;
}

void AdoResult::OpenMaterialized(const std::string& sql, const std::vector<TFieldValue>& params) {
  Stmt stmt;
  if (sqlite3_prepare_v2(database_->Handle(), sql.c_str(), -1, &stmt.s, nullptr) != SQLITE_OK)
    Fail(database_->LastError());
  // A statement that returns no columns is refused before anything is read.
  if (sqlite3_column_count(stmt.s) == 0) Fail("the statement returns no rows");
  Bind(stmt.s, params);
  ReadColumns(stmt.s);
  int rc;
  while ((rc = sqlite3_step(stmt.s)) == SQLITE_ROW) {
    rows_.emplace_back();
    ReadRow(stmt.s, &rows_.back());
  }
  if (rc != SQLITE_DONE) Fail(database_->LastError());
  count_ = static_cast<int>(rows_.size());
  // Expressions have no declared type: take it from the values.
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].type != ftUnknown) continue;
    bool anyFloat = false, anyInt = false, anyText = false, anyBlob = false;
    for (const auto& r : rows_) {
      const TFieldValue& v = r[c];
      anyFloat |= std::holds_alternative<double>(v);
      anyInt |= std::holds_alternative<int64_t>(v);
      anyText |= std::holds_alternative<std::string>(v);
      anyBlob |= std::holds_alternative<TBlobValue>(v);
    }
    AdoColumn& col = columns_[c];
    // Text wins over blob, blob over float, float over integer: a column holding 1 and 2.5 becomes
    // ftFloat.
    if (anyText) col.type = ftWideString, col.size = 255;
    else if (anyBlob) col.type = ftBlob;
    else if (anyFloat) col.type = ftFloat, col.size = 8;
    else if (anyInt) col.type = ftLargeint, col.size = 8;
    else col.type = ftFloat, col.size = 8;  // only nulls, as sums over no rows are
  }
}

void AdoResult::ReadColumns(sqlite3_stmt* stmt) {
  sqlite3* db = database_->Handle();
  int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    AdoColumn col;
    const char* name = sqlite3_column_name(stmt, i);
    col.name = name ? name : "";
    const char* decl = sqlite3_column_decltype(stmt, i);
    col.declaredType = decl ? decl : "";
    col.type = TypeOfDeclared(col.declaredType, &col.size);
    const char* tab = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    // nullable stays true for expressions and when the metadata cannot be read.
    if (tab && origin) {
      int notNull = 0, pk = 0, autoinc = 0;
      if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt, i), tab, origin, nullptr, nullptr,
                                        &notNull, &pk, &autoinc) == SQLITE_OK)
        col.nullable = !notNull;
    }
    columns_.push_back(std::move(col));
  }
}

void AdoResult::ReadRow(sqlite3_stmt* stmt, std::vector<TFieldValue>* out) const {
  int n = static_cast<int>(columns_.size());
  out->resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    TFieldValue& v = (*out)[static_cast<size_t>(i)];
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: v = static_cast<int64_t>(sqlite3_column_int64(stmt, i)); break;
      case SQLITE_FLOAT: v = sqlite3_column_double(stmt, i); break;
      case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        // The text is copied with its byte count, so embedded zero bytes are kept.
        v = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        break;
      }
      case SQLITE_BLOB: {
        const char* b = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        v = TBlobValue{std::string(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)))};
        break;
      }
      default: v = std::monostate{}; break;
    }
  }
}

// Indexed rows share kCacheSlots slots by row modulo 256: rows 5 and 261 use slot 5, so reading
// one evicts the other, and the returned reference may be overwritten by the next call.
const std::vector<TFieldValue>& AdoResult::Row(int row) {
  if (row < 0 || row >= count_) throw Exception("Row " + std::to_string(row) + " is outside the result");
  if (!indexed_) return rows_[static_cast<size_t>(row)];
  Slot& slot = cache_[static_cast<size_t>(row % kCacheSlots)];
  if (slot.row == row) return slot.values;
  // The reset lets the statement be bound and stepped again.
  sqlite3_reset(rowStmt_);
  sqlite3_bind_int64(rowStmt_, 1, rowIds_[static_cast<size_t>(row)]);
  int rc = sqlite3_step(rowStmt_);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(rowStmt_);
    // On failure the slot no longer claims its earlier row.
    slot.row = -1;
    Fail(rc == SQLITE_DONE ? "a row of the result is no longer in the table" : database_->LastError());
  }
  ReadRow(rowStmt_, &slot.values);
  // The statement is reset after reading, so it does not stay active between calls.
  sqlite3_reset(rowStmt_);
  slot.row = row;
  return slot.values;
}

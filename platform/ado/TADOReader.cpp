/*
 * Wraps one prepared SQLite statement on a shared database. The constructor rewrites the parameter
 * markers, prepares the statement and binds the values. Next steps one row at a time, and the
 * column readers read the row that Next last stepped to. The reader keeps a share of the database
 * for as long as the statement exists, and the destructor finalizes the statement.
 */
#include "TADOReader.h"

#include <sqlite3.h>

#include "AdoDatabase.h"
#include "AdoSqlText.h"
#include "Exception.h"

TADOReader::TADOReader(std::shared_ptr<AdoDatabase> database, const std::string& sql,
                       const std::vector<TFieldValue>& params)
    : database_(std::move(database)), sql_(sql) {
  if (!database_) throw Exception("No database is open for \"" + sql + "\"");
  // The SQL is rewritten by AdoSqlText before it is prepared, but error messages still quote the
  // text as the caller gave it.
  AdoSqlText::Marked marked = AdoSqlText::MarkParameters(sql);
  if (sqlite3_prepare_v2(database_->Handle(), marked.text.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
    throw Exception("Cannot run \"" + sql + "\" on " + database_->Path() + ": " + database_->LastError());
  // SQLite binds from 1, so params[0] goes to marker 1. Bytes, like null, are bound as NULL.
  // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the caller's vector may go
  // away once the constructor returns.
  for (size_t i = 0; i < params.size(); ++i) {
    int idx = static_cast<int>(i + 1);
    const TFieldValue& v = params[i];
    if (auto* n = std::get_if<int64_t>(&v))
      sqlite3_bind_int64(stmt_, idx, *n);
    else if (auto* d = std::get_if<double>(&v))
      sqlite3_bind_double(stmt_, idx, *d);
    else if (auto* s = std::get_if<std::string>(&v))
      sqlite3_bind_text(stmt_, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(stmt_, idx);
  }
}

TADOReader::~TADOReader() { sqlite3_finalize(stmt_); }

bool TADOReader::Next() {
  // Any step result other than a row or the end, such as a busy file or an error, becomes an
  // Exception naming the statement and the file.
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw Exception("Cannot run \"" + sql_ + "\" on " + database_->Path() + ": " + database_->LastError());
}

int TADOReader::ColumnCount() const { return sqlite3_column_count(stmt_); }
bool TADOReader::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t TADOReader::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double TADOReader::Float(int column) const { return sqlite3_column_double(stmt_, column); }

std::string_view TADOReader::Text(int column) const {
  const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The text pointer is fetched before the byte count, the order SQLite asks for. A NULL column
  // gives an empty view.
  return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

TFieldValue TADOReader::Value(int column) const {
  // The alternative follows the type stored in this row, not the declared column type, so one
  // column can give different alternatives on different rows.
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT: return std::string(Text(column));
    case SQLITE_BLOB: {
      const char* b = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
      return TBlobValue{std::string(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))};
    }
    default: return std::monostate{};
  }
}

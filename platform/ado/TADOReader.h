// A forward-only reader over one statement, for code that walks a whole result once
// (counting, indexing): no row index, no cache, values read straight from SQLite.
// Opens on a connection's database; parameters are bound in order ("?", or ":name"
// in order of first appearance).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TFieldValue.h"

class AdoDatabase;
struct sqlite3_stmt;

class TADOReader {
 public:
  TADOReader(std::shared_ptr<AdoDatabase> database, const std::string& sql,
             const std::vector<TFieldValue>& params = {});
  ~TADOReader();
  TADOReader(const TADOReader&) = delete;
  TADOReader& operator=(const TADOReader&) = delete;

  bool Next();  // true when a row is there; Exception on failure
  int ColumnCount() const;
  bool IsNull(int column) const;
  int64_t Integer(int column) const;
  double Float(int column) const;
  std::string_view Text(int column) const;  // valid until the next call of Next
  TFieldValue Value(int column) const;       // the value with its own type

 private:
  std::shared_ptr<AdoDatabase> database_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

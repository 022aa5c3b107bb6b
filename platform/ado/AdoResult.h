// The rows of an open query. A plain single-table SELECT keeps only the row ids of its
// result (8 bytes a row), taken in one pass at open (without a sort when the rows are
// stored in the order asked for; a large SQLite table in row-id ranges read side by
// side on handles of their own), and reads a row by its id when asked;
// any other statement holds its (small) result in memory. Recently read rows are kept in
// a small cache so that painting and stepping do not read a row twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AdoConstants.h"
#include "TFieldValue.h"

class AdoDatabase;
struct sqlite3_stmt;

struct AdoColumn {
  std::string name;
  std::string declaredType;
  TFieldType type = ftUnknown;
  int size = 0;
  bool nullable = true;
};

class AdoResult {
 public:
  // sql is the statement as written ("?" and ":name" markers); params in marker order.
  AdoResult(std::shared_ptr<AdoDatabase> database, const std::string& sql, const std::vector<TFieldValue>& params);
  ~AdoResult();
  AdoResult(const AdoResult&) = delete;
  AdoResult& operator=(const AdoResult&) = delete;

  int RowCount() const { return count_; }
  const std::vector<AdoColumn>& Columns() const { return columns_; }
  // The values of a row (0-based); the reference is valid until the next call.
  const std::vector<TFieldValue>& Row(int row);
  bool KeepsRowIds() const { return indexed_; }
  const std::string& Sql() const { return sql_; }

  // The field type that a declared column type stands for, and its length.
  static TFieldType TypeOfDeclared(const std::string& declared, int* size);

 private:
  void OpenIndexed(const std::string& table, const std::string& selectList, const std::string& rest,
                   const std::vector<TFieldValue>& params);
  // The ids of a statement sorted by one column, read unsorted when the rows are stored
  // in that order; false (nothing kept) when they are not or the order cannot be checked.
  bool ReadIdsInStoredOrder(const std::string& table, const std::string& rest, const std::vector<TFieldValue>& params);
  void OpenMaterialized(const std::string& sql, const std::vector<TFieldValue>& params);
  void ReadColumns(sqlite3_stmt* stmt);
  void ReadRow(sqlite3_stmt* stmt, std::vector<TFieldValue>* out) const;
  [[noreturn]] void Fail(const std::string& what) const;

  std::shared_ptr<AdoDatabase> database_;
  std::string sql_;
  std::vector<AdoColumn> columns_;
  int count_ = 0;
  bool indexed_ = false;
  std::vector<int64_t> rowIds_;
  sqlite3_stmt* rowStmt_ = nullptr;
  std::vector<std::vector<TFieldValue>> rows_;  // materialized results

  static constexpr int kCacheSlots = 256;
  struct Slot {
    int row = -1;
    std::vector<TFieldValue> values;
  };
  std::vector<Slot> cache_;
};

// A read-only query over a month database: SQL text as lines, parameters, open,
// record count, navigation, fields of the current record, saving as ADO XML.
//
// Statements run as written in Access SQL where SQLite reads it the same way
// ([bracketed] names, Sum, DISTINCT, LIKE with "%"). Text comparisons (=, LIKE,
// DISTINCT, ORDER BY on text columns) ignore case as Access does, for all letters.
//
// Memory: opening never copies a large result into memory. A plain single-table
// statement ("SELECT * | columns FROM table [WHERE ...] [ORDER BY ...]") is run once
// for the row ids of its result, kept as an index of 8 bytes a row (sorted by one column,
// the ids are read in stored order and sorted only when a row is out of that order, as
// month files are written in time order); a record is read
// by its row id when it is needed (the current one, the ones a grid paints, a small
// cache of recent rows). Any other statement (DISTINCT, aggregates, joins) has a small
// result and is held in memory as it is.
//
// The query is a QObject so that a grid's model can follow it: opened(), closed(),
// and currentRowChanged(row) when the current record moves; ValueAt and DisplayTextAt
// read any row without moving the current record. Rows are 0-based there, RecNo is
// 1-based (0 when the result is empty). Failures raise Exception with the statement or
// file and the reason; navigation on a closed query raises
// "Cannot perform this operation on a closed dataset".
#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "AdoConstants.h"
#include "TField.h"
#include "TFieldValue.h"
#include "TParameters.h"
#include "TStrings.h"

class AdoDatabase;
class AdoResult;
class TADOConnection;

class TADOQuery : public QObject {
  Q_OBJECT

 public:
  explicit TADOQuery(QObject* parent = nullptr);
  ~TADOQuery() override;

  // Where the query runs: its own connection string, or a connection (which it opens
  // when needed). Setting either closes an open query.
  void SetConnectionString(const std::string& text);
  const std::string& ConnectionString() const { return connectionString_; }
  void SetConnection(TADOConnection* connection);
  TADOConnection* Connection() const { return connection_; }

  // Changing the SQL closes an open query and rebuilds Parameters (see TParameters.h).
  TStrings SQL;
  TParameters Parameters;

  void SetLockType(TADOLockType lockType) { lockType_ = lockType; }
  TADOLockType LockType() const { return lockType_; }

  void Open();  // Exception on failure; the query stays closed then
  void Close();
  bool Active() const { return result_ != nullptr; }
  void SetActive(bool on) { on ? Open() : Close(); }

  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const;
  bool Bof() const;
  int RecNo() const;          // 1-based; 0 when empty
  void SetRecNo(int recNo);   // moves to 1..RecordCount
  int CurrentRow() const;     // 0-based; -1 when empty or closed

  int FieldCount() const;
  TField* Fields(int index) const;                     // Exception out of range
  TField* FindField(const std::string& name) const;    // case-insensitive; null when absent
  TField* FieldByName(const std::string& name) const;  // Exception when absent
  TField* FieldByNumber(int fieldNo) const;            // 1-based; Exception out of range

  // Saves the whole result (every field, every record) in ADO's XML persistence
  // format, UTF-8. An existing file at the path is deleted first; the file is written
  // under a temporary name beside it and renamed when complete. Needs an open query.
  void SaveToFile(const std::string& path);

  // For grid models: any row's values without moving the current record.
  TFieldValue ValueAt(int row, int field) const;
  std::string DisplayTextAt(int row, int field) const;

  // The statement as last opened (for messages).
  std::string StatementText() const;

  // The current record's value of a field (used by TField).
  const TFieldValue& CurrentValue(int field) const;

  // While it lives, the open query's database is read in one read transaction, so that
  // a walk over many records takes the file's lock once instead of once per record.
  // Nothing for a closed query or where a transaction is open already.
  class SequentialRead {
   public:
    explicit SequentialRead(const TADOQuery& query);
    ~SequentialRead();
    SequentialRead(const SequentialRead&) = delete;
    SequentialRead& operator=(const SequentialRead&) = delete;

   private:
    std::shared_ptr<AdoDatabase> database_;
  };

 signals:
  void opened();
  void closed();
  void currentRowChanged(int row);

 private:
  void RequireOpen() const;
  void MoveTo(int row);
  void ParamsFromSql();

  std::string connectionString_;
  TADOConnection* connection_ = nullptr;
  TADOLockType lockType_ = ltUnspecified;
  std::shared_ptr<AdoDatabase> database_;
  std::unique_ptr<AdoResult> result_;
  std::vector<std::unique_ptr<TField>> fields_;
  int row_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  mutable std::vector<TFieldValue> current_;
  mutable int currentLoaded_ = -1;
};

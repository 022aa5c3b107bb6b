/*
 * Runs a SQL query against either a TADOConnection or its own connection string, and presents the
 * result as a cursor over rows. Each change to the SQL text closes the query and rebuilds
 * Parameters from the markers in the text. Open collects the parameter values in order, builds an
 * AdoResult and one TField per column, and places the cursor. The navigation methods move row_ and
 * keep the bof_ and eof_ flags. Values on the current row are read through a one-row cache.
 * SequentialRead groups reads on the query's database into one transaction.
 */
#include "TADOQuery.h"

#include <QString>

#include <sqlite3.h>

#include <map>

#include "AdoConnectionString.h"
#include "AdoDatabase.h"
#include "AdoResult.h"
#include "AdoSqlText.h"
#include "AdoXmlWriter.h"
#include "Exception.h"
#include "TADOConnection.h"

namespace {
const char* kClosed = "Cannot perform this operation on a closed dataset";
// Returned by reference when there is no current row, so it has to outlive every caller.
const TFieldValue kNull{};

std::string Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
}  // namespace

TADOQuery::TADOQuery(QObject* parent) : QObject(parent) {
  // Any edit of the SQL text closes an open result before the parameters are parsed again.
  SQL.OnChange = [this] {
    Close();
    ParamsFromSql();
  };
}

TADOQuery::~TADOQuery() {
  // The handler captures this, so it is cleared before the query goes away.
  SQL.OnChange = nullptr;
  result_.reset();
}

void TADOQuery::SetConnectionString(const std::string& text) {
  Close();
  connectionString_ = text;
  // A connection string replaces any connection object, and Open then opens the file itself.
  connection_ = nullptr;
}

void TADOQuery::SetConnection(TADOConnection* connection) {
  Close();
  connection_ = connection;
}

void TADOQuery::ParamsFromSql() {
  AdoSqlText::Marked marked = AdoSqlText::MarkParameters(SQL.Text());
  // keep the values of parameters that the new text still has
  std::map<std::string, TParameter> named;
  std::vector<TParameter> positional;
  for (int i = 0; i < Parameters.Count(); ++i) {
    const TParameter* p = Parameters.Items(i);
    if (p->Name.empty())
      positional.push_back(*p);
    else
      named.emplace(QString::fromStdString(p->Name).toUpper().toStdString(), *p);
  }
  Parameters.Clear();
  size_t pos = 0;
  for (const std::string& name : marked.names) {
    TParameter* p = Parameters.AddParameter(name);
    if (name.empty()) {
      // Positional values follow order: the third "?" gets the third old positional value, and any
      // "?" beyond the old ones stays unassigned.
      if (pos < positional.size()) *p = positional[pos];
      ++pos;
    } else {
      auto it = named.find(QString::fromStdString(name).toUpper().toStdString());
      if (it != named.end()) {
        *p = it->second;
        // The kept parameter takes the name as it is spelled in the new text.
        p->Name = name;
      }
    }
  }
}

void TADOQuery::Open() {
  if (Active()) return;
  std::string sql = SQL.Text();
  if (Trimmed(sql).empty()) throw Exception("The query has no SQL text");
  std::vector<TFieldValue> values;
  for (int i = 0; i < Parameters.Count(); ++i) {
    const TParameter* p = Parameters.Items(i);
    // Every parameter needs a value before any database is opened.
    if (!p->Assigned())
      throw Exception("Parameter " + (p->Name.empty() ? std::to_string(i + 1) : "'" + p->Name + "'") +
                      " has no value in \"" + Trimmed(sql) + "\"");
    values.push_back(p->Value());
  }
  std::shared_ptr<AdoDatabase> db;
  // An assigned connection is opened if it is not yet open, and its database is shared. Without
  // one, each Open opens the file named in connectionString_.
  if (connection_) {
    connection_->Open();
    db = connection_->Database();
  } else {
    if (Trimmed(connectionString_).empty()) throw Exception("The query has no connection string");
    db = AdoDatabase::OpenFile(AdoConnectionString(connectionString_).DataSource());
  }
  // The result is built before any member changes, so if AdoResult throws, the query stays closed.
  auto result = std::make_unique<AdoResult>(db, sql, values);
  database_ = db;
  result_ = std::move(result);
  fields_.clear();
  const auto& cols = result_->Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    fields_.push_back(std::make_unique<TField>(this, static_cast<int>(i), cols[i].name, cols[i].type, cols[i].size));
  // An empty result leaves the cursor on row -1 with eof set; otherwise it starts on row 0. bof is
  // set in both cases.
  row_ = result_->RowCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = result_->RowCount() == 0;
  // -1 makes the next CurrentValue load the row again.
  currentLoaded_ = -1;
  emit opened();
  emit currentRowChanged(row_);
}

void TADOQuery::Close() {
  if (!result_) return;
  result_.reset();
  fields_.clear();
  database_.reset();
  row_ = -1;
  eof_ = bof_ = true;
  currentLoaded_ = -1;
  current_.clear();
  emit closed();
}

void TADOQuery::RequireOpen() const {
  if (!result_) throw Exception(kClosed);
}

int TADOQuery::RecordCount() const {
  RequireOpen();
  return result_->RowCount();
}

void TADOQuery::MoveTo(int row) {
  // currentRowChanged is emitted only when the row really changes.
  if (row == row_) return;
  row_ = row;
  emit currentRowChanged(row_);
}

void TADOQuery::First() {
  RequireOpen();
  bof_ = true;
  eof_ = result_->RowCount() == 0;
  // On an empty result, First moves to -1.
  MoveTo(eof_ ? -1 : 0);
}

void TADOQuery::Next() {
  RequireOpen();
  if (row_ + 1 < result_->RowCount()) {
    bof_ = false;
    eof_ = false;
    MoveTo(row_ + 1);
  } else {
    // At the last row, Next sets eof but stays on that row.
    eof_ = true;
  }
}

void TADOQuery::Prior() {
  RequireOpen();
  if (row_ > 0) {
    eof_ = false;
    bof_ = false;
    MoveTo(row_ - 1);
  } else {
    bof_ = true;
  }
}

void TADOQuery::Last() {
  RequireOpen();
  int n = result_->RowCount();
  eof_ = true;
  bof_ = n == 0;
  // On an empty result, Last moves to -1 with both bof and eof set.
  MoveTo(n - 1);
}

bool TADOQuery::Eof() const {
  RequireOpen();
  return eof_;
}

bool TADOQuery::Bof() const {
  RequireOpen();
  return bof_;
}

int TADOQuery::RecNo() const {
  RequireOpen();
  return row_ + 1;
}

void TADOQuery::SetRecNo(int recNo) {
  RequireOpen();
  int n = result_->RowCount();
  if (recNo < 1 || recNo > n)
    throw Exception("Record number " + std::to_string(recNo) + " is out of range (1 to " + std::to_string(n) + ")");
  bof_ = recNo == 1;
  eof_ = false;
  MoveTo(recNo - 1);
}

int TADOQuery::CurrentRow() const { return result_ ? row_ : -1; }

int TADOQuery::FieldCount() const { return static_cast<int>(fields_.size()); }

TField* TADOQuery::Fields(int index) const {
  RequireOpen();
  if (index < 0 || index >= FieldCount())
    throw Exception("Field index " + std::to_string(index) + " out of range (" + std::to_string(FieldCount()) +
                    " fields)");
  return fields_[static_cast<size_t>(index)].get();
}

TField* TADOQuery::FindField(const std::string& name) const {
  QString wanted = QString::fromStdString(name);
  for (const auto& f : fields_)
    if (QString::fromStdString(f->FieldName()).compare(wanted, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField* TADOQuery::FieldByName(const std::string& name) const {
  RequireOpen();
  TField* f = FindField(name);
  if (!f) throw Exception("Field '" + name + "' not found in \"" + StatementText() + "\"");
  return f;
}

TField* TADOQuery::FieldByNumber(int fieldNo) const {
  RequireOpen();
  if (fieldNo < 1 || fieldNo > FieldCount())
    throw Exception("Field number " + std::to_string(fieldNo) + " not found (" + std::to_string(FieldCount()) +
                    " fields)");
  return fields_[static_cast<size_t>(fieldNo - 1)].get();
}

const TFieldValue& TADOQuery::CurrentValue(int field) const {
  RequireOpen();
  if (row_ < 0) return kNull;
  // One row is cached, so reading several fields of the same row fetches it once. at() throws
  // std::out_of_range for a bad field index.
  if (currentLoaded_ != row_) {
    current_ = result_->Row(row_);
    currentLoaded_ = row_;
  }
  return current_.at(static_cast<size_t>(field));
}

TFieldValue TADOQuery::ValueAt(int row, int field) const {
  RequireOpen();
  const auto& values = result_->Row(row);
  if (field < 0 || field >= static_cast<int>(values.size()))
    throw Exception("Field index " + std::to_string(field) + " out of range");
  return values[static_cast<size_t>(field)];
}

std::string TADOQuery::DisplayTextAt(int row, int field) const {
  TFieldValue v = ValueAt(row, field);
  // ValueAt has already checked the field index before fields_ is indexed here.
  return fields_[static_cast<size_t>(field)]->DisplayTextOf(v);
}

std::string TADOQuery::StatementText() const { return Trimmed(result_ ? result_->Sql() : SQL.Text()); }

void TADOQuery::SaveToFile(const std::string& path) {
  RequireOpen();
  std::vector<const TField*> fields;
  for (const auto& f : fields_) fields.push_back(f.get());
  AdoXmlWriter::Write(path, result_->Columns(), fields, result_->RowCount(),
                      [this](int row) -> const std::vector<TFieldValue>& { return result_->Row(row); });
}

TADOQuery::SequentialRead::SequentialRead(const TADOQuery& query) {
  if (!query.Active() || !query.database_) return;
  sqlite3* db = query.database_->Handle();
  // A transaction is started only when none is open. Otherwise database_ stays null and the
  // destructor does nothing, leaving the outer transaction alone.
  if (!db || !sqlite3_get_autocommit(db)) return;
  // Holding database_ keeps the handle alive until the destructor ends the transaction.
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) database_ = query.database_;
}

TADOQuery::SequentialRead::~SequentialRead() {
  if (!database_) return;
  sqlite3* db = database_->Handle();
  // If COMMIT fails, ROLLBACK ends the transaction instead.
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

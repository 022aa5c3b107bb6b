/*
 * Keeps a connection string and opens the database named by its Data Source on demand, holding the
 * shared database until Close, or until a new string is set.
 */
#include "TADOConnection.h"

#include "AdoConnectionString.h"
#include "AdoDatabase.h"

TADOConnection::TADOConnection() = default;
TADOConnection::~TADOConnection() = default;

void TADOConnection::SetConnectionString(const std::string& text) {
  Close();
  connectionString_ = text;
}

void TADOConnection::Open() {
  if (database_) return;
  database_ = AdoDatabase::OpenFile(AdoConnectionString(connectionString_).DataSource());
}

void TADOConnection::Close() { database_.reset(); }

std::string TADOConnection::DataSource() const { return AdoConnectionString(connectionString_).Value("Data Source"); }

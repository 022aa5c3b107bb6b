// A connection to a month database, named by an ADO connection string such as
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=PATH;Mode=Read" (keys are
// case-insensitive; only Data Source matters, the rest is accepted and ignored).
//
// The file's kind is told by its first bytes: a SQLite file is opened read-only as it
// is; a Microsoft Access file (Jet 3, Jet 4, ACE) is read through libmdb into an
// in-memory SQLite copy, shared by every connection and query on that file and
// dropped when the last one closes. The file itself is never modified.
// Failures raise Exception naming the file and the reason.
#pragma once

#include <memory>
#include <string>

#include "AdoConstants.h"

class AdoDatabase;

class TADOConnection {
 public:
  TADOConnection();
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  void SetConnectionString(const std::string& text);  // closes an open connection
  const std::string& ConnectionString() const { return connectionString_; }
  void SetMode(TConnectMode mode) { mode_ = mode; }
  TConnectMode Mode() const { return mode_; }
  // Kept for the callers; a month database never asks for a login.
  void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
  bool LoginPrompt() const { return loginPrompt_; }

  void Open();
  void Close();
  bool Connected() const { return database_ != nullptr; }
  void SetConnected(bool on) { on ? Open() : Close(); }

  // The path named by Data Source (after Open or from the string).
  std::string DataSource() const;
  // The open database; null when closed. For the queries of this layer.
  std::shared_ptr<AdoDatabase> Database() const { return database_; }

 private:
  std::string connectionString_;
  TConnectMode mode_ = cmUnknown;
  bool loginPrompt_ = true;
  std::shared_ptr<AdoDatabase> database_;
};

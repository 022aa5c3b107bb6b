// Journalkit's data module: the connection and the three queries that the console's
// pages use. CreateDataModule() makes the one instance, frmDataModule (null before);
// the console entry calls it before it builds its main window. The queries are
// read-only (ltReadOnly) and get their connection strings from the console.
#pragma once

#include <QObject>

class TADOConnection;
class TADOQuery;

class TfrmDataModule : public QObject {
  Q_OBJECT

 public:
  explicit TfrmDataModule(QObject* parent = nullptr);
  ~TfrmDataModule() override;

  TADOConnection* MainADOConnection;
  TADOQuery* PrintedADOQuery;
  TADOQuery* BlockedADOQuery;
  TADOQuery* TotalsADOQuery;
};

extern TfrmDataModule* frmDataModule;

// Creates frmDataModule once (later calls keep the first) and returns it.
TfrmDataModule* CreateDataModule();
// Deletes frmDataModule and sets it to null.
void DestroyDataModule();

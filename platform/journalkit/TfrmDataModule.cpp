/*
 * Builds the single data module: one connection set to read mode and three named read-only
 * queries, reached through the global frmDataModule. CreateDataModule and DestroyDataModule create
 * it and free it.
 */
#include "TfrmDataModule.h"

#include "TADOConnection.h"
#include "TADOQuery.h"

// Stays null until CreateDataModule runs, and returns to null after DestroyDataModule.
TfrmDataModule* frmDataModule = nullptr;

// The queries have this object as their parent and go with it; the connection has no parent and is
// deleted by hand in the destructor.
TfrmDataModule::TfrmDataModule(QObject* parent)
    : QObject(parent),
      MainADOConnection(new TADOConnection()),
      PrintedADOQuery(new TADOQuery(this)),
      BlockedADOQuery(new TADOQuery(this)),
      TotalsADOQuery(new TADOQuery(this)) {
  setObjectName(QStringLiteral("frmDataModule"));
  MainADOConnection->SetMode(cmRead);
  PrintedADOQuery->setObjectName(QStringLiteral("PrintedADOQuery"));
  BlockedADOQuery->setObjectName(QStringLiteral("BlockedADOQuery"));
  TotalsADOQuery->setObjectName(QStringLiteral("TotalsADOQuery"));
  for (TADOQuery* q : {PrintedADOQuery, BlockedADOQuery, TotalsADOQuery}) q->SetLockType(ltReadOnly);
}

TfrmDataModule::~TfrmDataModule() {
  // The queries are closed before the connection they use is deleted.
  for (TADOQuery* q : {PrintedADOQuery, BlockedADOQuery, TotalsADOQuery}) q->Close();
  delete MainADOConnection;
}

TfrmDataModule* CreateDataModule() {
  // Later calls return the existing instance instead of making a second one.
  if (!frmDataModule) frmDataModule = new TfrmDataModule();
  return frmDataModule;
}

void DestroyDataModule() {
  delete frmDataModule;
  frmDataModule = nullptr;
}

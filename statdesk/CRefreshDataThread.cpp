#include "CRefreshDataThread.h"

#include <pthread.h>

#include "Exception.h"
#include "FaultHandler.h"
#include "TStatdeskMainForm.h"
#include "TStatdeskMainFormCommon.h"
#include "UiThreadCall.h"

std::atomic<int> CRefreshDataThread::running_{0};

// Counted from creation, so that a tick right after the one that made it sees it.
CRefreshDataThread::CRefreshDataThread(bool) { running_.fetch_add(1); }

CRefreshDataThread::~CRefreshDataThread() {
  wait();
  if (!ended_) running_.fetch_sub(1);  // made but never run
}

int CRefreshDataThread::Running() { return running_.load(); }

void CRefreshDataThread::SetFreeOnTerminate(bool on) {
  if (on) connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void CRefreshDataThread::Start() { start(); }

void CRefreshDataThread::run() {
  // A stack overflow in the worker reaches the crash reporter too.
  FaultHandler::ThreadStackGuard stackGuard;
  try {
    Execute();
  } catch (...) {
    // Nothing may leave a thread body; Execute has already ended the refresh.
  }
  ended_ = true;
  running_.fetch_sub(1);
}

void CRefreshDataThread::SetDebuggerThreadName() {
  // The system keeps 15 characters of a thread's name; Qt keeps the whole one.
  QThread::currentThread()->setObjectName(QStringLiteral("RefreshDataThread"));
  pthread_setname_np(pthread_self(), "RefreshDataThr");
}

void CRefreshDataThread::Execute() {
  SetDebuggerThreadName();
  TStatdeskMainForm* form = StatdeskMainForm;
  if (!form) return;
  const char* step = "IsServerDataChanged";
  try {
    // A month that changed on the server is downloaded and shown again.
    if (form->IsServerDataChanged()) {
      step = "DownloadDatabase";
      form->DownloadDatabase();
      // The page, the combos and the grids on the UI thread; the graphs refill when next shown.
      step = "FillStatisticsPage";
      form->RunUiStep([form] { form->FillStatisticsPage(); });
      step = "FillStatisticsComboBoxes";
      form->RunUiStep([form] { form->FillStatisticsComboBoxes(); });
      step = "FocusGridsAfterRefresh";
      form->RunUiStep([form] { form->FocusGridsAfterRefresh(); });
      form->RunUiStep([form] { form->MarkGraphsStale(); });
    }
  } catch (const std::exception& e) {
    // A failed step ends the refresh. The user sees nothing; the log says why the
    // month stays as it was.
    mainform::Log(std::string("CRefreshDataThread::Execute, ") + step + " failed. Message = " + e.what());
    // A failure after the queries were closed: nothing of the old month stays
    // beside the empty grids.
    try {
      form->RunUiStep([form] {
        if (!form->MonthLoaded()) form->ResetStatisticsPanels();
      });
    } catch (...) {
    }
  }
  // The timer starts again after every refresh, a failed one included.
  try {
    form->RunUiStep([form] { form->RefreshStatsTimer->start(); });
  } catch (...) {
  }
}

#include "CRefreshDataThread.h"

#include <pthread.h>

#include "Exception.h"
#include "TStatdeskMainForm.h"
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
  // 1.
  SetDebuggerThreadName();
  TStatdeskMainForm* form = StatdeskMainForm;
  if (!form) return;
  try {
    // 2. and 3.
    if (form->IsServerDataChanged()) {
      // 4.
      form->DownloadDatabase();
      // 5.
      form->RunUiStep([form] { form->FillStatisticsPage(); });
      form->RunUiStep([form] { form->FillStatisticsComboBoxes(); });
      form->RunUiStep([form] { form->FocusGridsAfterRefresh(); });
      form->RunUiStep([] {
        UsageGraphsFilled = false;
        DistributionGraphsFilled = false;
      });
    }
  } catch (...) {
    // A failed step ends the refresh; its own lines are in the debug log.
  }
  // 6. After every refresh, a failed one included.
  try {
    form->RunUiStep([form] { form->RefreshStatsTimer->start(); });
  } catch (...) {
  }
}

// The console's main window: its side of the 10-s refresh. The tick that starts a
// worker, the worker's steps on the UI thread, and the rule that no road, graph fill,
// filter change or export interleaves with a refresh: those wait for its end, with the
// progress box of their road on screen meanwhile.
#include "TStatdeskMainForm.h"

#include <QApplication>
#include <QThread>

#include "CRefreshDataThread.h"
#include "Exception.h"
#include "TStatdeskMainFormCommon.h"
#include "TfrmMsgBox.h"
#include "UiThreadCall.h"

using namespace mainform;

void TStatdeskMainForm::RefreshStatsTimerTimer(QObject*) {
  const SYSTEMTIME today = Today();
  const SYSTEMTIME date = CalendarDate();
  // No refresh off the statistics page,
  if (Pages->currentWidget() != TabStatisticsTables) return;
  // nor in another month (by month number).
  if (date.wMonth != today.wMonth) return;
  // Nor during a road or a graph fill, whose modal boxes run the event loop, nor
  // under any other modal window.
  if (RefreshRunning() || uiLoads_ > 0 || QApplication::activeModalWidget() || closing_) return;
  RefreshStatsTimer->stop();
  // The refresh runs on a thread of its own, which frees itself.
  auto* worker = new CRefreshDataThread(true);
  worker->SetFreeOnTerminate(true);
  connect(worker, &QThread::finished, this, [this] { OnRefreshEnded(); });
  worker->Start();
}

bool TStatdeskMainForm::RefreshRunning() { return CRefreshDataThread::Running() > 0; }

void TStatdeskMainForm::RunUiStep(const std::function<void()>& step) {
  UiThreadCall::Run([this, &step] {
    if (closing_) throw Exception("The console window is closing.");
    step();
  });
}

void TStatdeskMainForm::FocusGridsAfterRefresh() { FocusGrids(); }

bool TStatdeskMainForm::DeferWhileRefreshing(UiLoadKind kind, std::function<void()> request) {
  if (!RefreshRunning() && deferred_.empty()) return false;
  for (auto& entry : deferred_) {
    if (entry.first == kind) {
      entry.second = std::move(request);
      return true;
    }
  }
  deferred_.emplace_back(kind, std::move(request));
  ShowWaitBox(kind);
  return true;
}

// The wait shows at once: the progress box that the request's road shows first. A
// later request waiting beside it puts its own box in place of the first one's.
void TStatdeskMainForm::ShowWaitBox(UiLoadKind kind) {
  waitBoxShown_ = true;
  if (kind == UiLoadKind::ConnectRoad || kind == UiLoadKind::CalendarRoad)
    ShowProgressBox("Receiving data", "Receiving data, please wait...");
  else
    ShowProgressBox("Processing data", "Processing data, please wait...");
  // The box's show serves window events: the refresh may have ended meanwhile and its
  // requests run, and then nothing waits any more.
  if (!waitBoxShown_ && frmMsgBox) CloseMessageBox();
}

void TStatdeskMainForm::CloseWaitBox() {
  if (!waitBoxShown_) return;
  waitBoxShown_ = false;
  if (frmMsgBox) CloseMessageBox();
}

void TStatdeskMainForm::OnRefreshEnded() {
  if (closing_) return;
  // Not inside a road's modal box: the requests come after it.
  if (RefreshRunning() || uiLoads_ > 0) {
    QTimer::singleShot(50, this, [this] { OnRefreshEnded(); });
    return;
  }
  auto requests = std::move(deferred_);
  deferred_.clear();
  // The requests show their own boxes as they run.
  CloseWaitBox();
  for (auto& request : requests) request.second();
}

void TStatdeskMainForm::StopRefreshing() {
  closing_ = true;
  deferred_.clear();
  CloseWaitBox();
  if (RefreshStatsTimer) RefreshStatsTimer->stop();
  // Only a shutdown of the socket: the worker may be polling it, and closing it under
  // the worker is its own business.
  TCPClient.Cancel();
}

void TStatdeskMainForm::EndRefreshWorker() {
  StopRefreshing();
  // Its UI steps are refused from now on, but they must be served to be refused; its
  // exchange fails at once on the shut-down socket.
  while (RefreshRunning()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(2);
  }
}

// A click that waits for a running refresh shows at once that it was taken: the
// progress box of its road, until the refresh has ended and the click's own work runs
// (with its own boxes). Repeated clicks still run one road.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "ScriptedServer.h"
#include "StatdeskGlobals.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TfrmMsgBox.h"

namespace {

// Serves events until done() or the bound; whether done() came.
bool ServeUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > boundMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

struct Box {
  bool shown = false;
  std::string caption, message;
};

Box ProgressBoxNow() {
  Box box;
  box.shown = frmMsgBox->isVisible() && !frmMsgBox->isModal();
  box.caption = frmMsgBox->lblCaption->text().toStdString();
  box.message = frmMsgBox->lblMessage->text().toStdString();
  return box;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace

// A refresh stuck on a silent server; a click of each kind meanwhile: the box within a
// second, the click's work only after the refresh, the box gone when that work is done.
TEST_F(MainWindowTest, ClickWaitingForARefreshShowsItsProgressBoxAtOnce) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 60, 6);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  // One silent turn for each case's refresh.
  ScriptedServer silent(std::vector<ScriptedServer::Turn>(5, ScriptedServer::Turn{"", true}));
  const size_t start = NewLogLines().size();
  auto since = [&] {
    std::vector<std::string> lines = NewLogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(start, lines.size())));
    return lines;
  };
  // The export's save dialog, answered as soon as it shows; whether the box was gone then.
  bool dialogShown = false, boxGoneAtDialog = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    dialogShown = true;
    boxGoneAtDialog = !frmMsgBox->isVisible();
    dialog->reject();
  });
  answer.start(5);

  struct Case {
    const char* name;
    std::function<void()> click;
    const char* caption;
    const char* message;
    std::function<bool()> ran;  // the click's own work has run to its end
  };
  int fillsBefore = 0, roadsBefore = 0;
  const Case cases[] = {
      {"connect button, twice",
       [&] {
         // Typing into the port field enables the button again.
         form_->teRemoteAccessPort->clear();
         form_->teRemoteAccessPort->setText(QString::number(ServerPort()));
         QTest::mouseClick(form_->sbConnect, Qt::LeftButton);
         QTest::mouseClick(form_->sbConnect, Qt::LeftButton);
       },
       "Receiving data", "Receiving data, please wait...",
       [&] { return Count(since(), "--- End of table section ---.") > roadsBefore && !frmMsgBox->isVisible(); }},
      {"calendar",
       [&] {
         form_->TCPClient.Port = ServerPort();
         form_->deStaticticsDBDateEditClick(form_->deStaticticsDBDateEdit);
       },
       "Receiving data", "Receiving data, please wait...",
       [&] {
         return Count(since(), "TStatdeskMainForm::FillStatisticsPage, SQLPrinted executed.") > fillsBefore &&
                !frmMsgBox->isVisible();
       }},
      {"graph page",
       [&] {
         UsageGraphsFilled = false;
         emit form_->JvXPBarMode->ItemClicked(1);
       },
       "Processing data", "Processing data, please wait...",
       [&] { return UsageGraphsFilled && !frmMsgBox->isVisible(); }},
      {"filter",
       [&] {
         form_->Pages->setCurrentWidget(form_->TabStatisticsTables);
         const int index = form_->cbbFilterByUser->count() - 1;
         form_->cbbFilterByUser->setCurrentIndex(index);
         emit form_->cbbFilterByUser->activated(index);
       },
       "Processing data", "Processing data, please wait...",
       [&] {
         return Count(since(), "TStatdeskMainForm::FillStatisticsPage, SQLPrinted executed.") > fillsBefore &&
                !frmMsgBox->isVisible();
       }},
      {"export", [&] { form_->XMLFile1->trigger(); }, "Processing data", "Processing data, please wait...",
       [&] { return dialogShown; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> before = since();
    fillsBefore = Count(before, "TStatdeskMainForm::FillStatisticsPage, SQLPrinted executed.");
    roadsBefore = Count(before, "--- End of table section ---.");
    const int beginsBefore = Count(before, "--- Begin of connection section ---.");
    dialogShown = false;
    form_->Pages->setCurrentWidget(form_->TabStatisticsTables);
    form_->TCPClient.Port = silent.Port();
    form_->TCPClient.ReadTimeout = 6000;  // the refresh waits well past the box's bound
    form_->RefreshStatsTimerTimer(nullptr);
    ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
    QThread::msleep(300);  // the worker waits for the silent server's reply now

    QElapsedTimer clicked;
    clicked.start();
    c.click();
    // At once, not when the refresh ends: the bound leaves room for a slow, loaded machine.
    ASSERT_TRUE(ServeUntil([] { return ProgressBoxNow().shown; }, 3000)) << "no box within 3 s of the click";
    EXPECT_LT(clicked.elapsed(), 3000);
    const Box box = ProgressBoxNow();
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.message, c.message);
    EXPECT_TRUE(TStatdeskMainForm::RefreshRunning()) << "the click ran before the refresh ended";
    EXPECT_FALSE(c.ran());

    ASSERT_TRUE(ServeUntil([] { return !TStatdeskMainForm::RefreshRunning(); }, 20000));
    EXPECT_TRUE(ServeUntil(c.ran, 20000)) << "the click's work did not run after the refresh";
    if (c.name == std::string("export")) {
      EXPECT_TRUE(boxGoneAtDialog);
    }
    if (c.name == std::string("connect button, twice")) {
      EXPECT_EQ(Count(since(), "--- Begin of connection section ---."), beginsBefore + 1) << "one road for two clicks";
    }
    EXPECT_TRUE(boxes_->Seen.empty());
  }
}

// The export items of both grid menus follow the grid's query: disabled before a month
// is loaded, so that no export reaches a closed query (no save dialog, no Excel, no
// crash report), enabled once a month is loaded, and disabled again when a failed
// download leaves no month loaded.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "ScriptedServer.h"
#include "TExportForm.h"
#include "TStatdeskMainForm.h"
#include "TfrmMsgBox.h"
#include "TestEnv.h"

namespace {

std::string SizeReply(const std::string& name, uint32_t size, int32_t records) {
  MESSAGE_BLOCK block{};
  std::strncpy(block.DBFileName, name.c_str(), sizeof block.DBFileName - 1);
  block.DBFileSize = size;
  block.DBFileSize2 = size;
  block.RecordCount = records;
  return ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, block);
}

// A month that changed on the server and whose download breaks off halfway, after the
// queries were closed: the size replies for the change test and the download (the
// access check first when withAccess), then half the file, trickled over about a second.
std::vector<ScriptedServer::Turn> BrokenDownload(const std::string& path, bool withAccess) {
  const std::string content = testenv::ReadFile(path);
  const std::string name = std::filesystem::path(path).filename().string();
  const auto size = static_cast<uint32_t>(content.size());
  MESSAGE_BLOCK download{};
  std::strncpy(download.DBFileName, name.c_str(), sizeof download.DBFileName - 1);
  download.DBFileSize = size;
  const std::string half = content.substr(0, content.size() / 2);
  std::vector<ScriptedServer::Turn> turns;
  if (withAccess) turns.push_back({ScriptedServer::Reply(FETCHKIT_ACCESS_REQUEST, MESSAGE_BLOCK{})});
  turns.push_back({SizeReply(name, size, 999999)});
  turns.push_back({SizeReply(name, size, 999999)});
  turns.push_back({ScriptedServer::Reply(FETCHKIT_DB_FILE, download) + half, false, 2080, half.size() / 10 + 1, 100});
  return turns;
}

// Closes whatever modal window shows (a save dialog, a box) and notes that one did.
struct ModalWatch {
  bool Shown = false;
  QTimer timer;
  ModalWatch() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        Shown = true;
        modal->close();
      }
    });
    timer.start(5);
  }
  void Stop() { timer.stop(); }
};

}  // namespace

TEST_F(MainWindowTest, ExportItemsFollowTheLoadedMonth) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 40, 4);
  StartServer();
  OpenForm();
  ExportForm = new TExportForm(nullptr);
  struct DropExportForm {
    ~DropExportForm() {
      delete ExportForm;
      ExportForm = nullptr;
    }
  } dropExportForm;
  const std::vector<QAction*> items = {form_->XMLFile1,  form_->CSV1,      form_->HTMLFile1, form_->MicrosoftExcelPrinted,
                                       form_->MenuItem4, form_->MenuItem6, form_->MenuItem5, form_->MicrosoftExcelBlocked};
  auto enabledItems = [&] {
    int n = 0;
    for (QAction* item : items) n += item->isEnabled() ? 1 : 0;
    return n;
  };

  // Before a load: nothing to export, and nothing comes of a click on an item (a save
  // dialog, Excel's box, the closed data set's error).
  EXPECT_EQ(enabledItems(), 0);
  ModalWatch watch;
  for (QAction* item : items) item->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(watch.Shown);
  EXPECT_TRUE(boxes_->Seen.empty());
  watch.Stop();

  // A month loaded: every item.
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(enabledItems(), 8);

  // A road whose download breaks off after the queries were closed: no month loaded.
  ScriptedServer scripted(BrokenDownload(path, true));
  Connect("127.0.0.1", std::to_string(scripted.Port()));
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
  EXPECT_FALSE(form_->MonthLoaded());
  EXPECT_EQ(enabledItems(), 0);
}

// An export chosen while a refresh runs whose download then breaks off: when its turn
// comes no month is loaded, and it does nothing (no save dialog, no closed data set's
// error); its wait box is gone.
TEST_F(MainWindowTest, ExportWaitingForARefreshThatLeftNoMonthDoesNothing) {
  const SYSTEMTIME now = Now();
  const std::string path = WriteMonth(now.wYear, now.wMonth, 300, 30);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  ScriptedServer scripted(BrokenDownload(path, false));
  form_->TCPClient.Port = scripted.Port();
  ModalWatch watch;
  form_->RefreshStatsTimerTimer(nullptr);
  ASSERT_TRUE(TStatdeskMainForm::RefreshRunning());
  form_->XMLFile1->trigger();
  QElapsedTimer waited;
  waited.start();
  // The worker's end reaches the window a moment after RefreshRunning() turns false.
  while ((TStatdeskMainForm::RefreshRunning() || frmMsgBox->isVisible() || waited.elapsed() < 500) &&
         waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  ASSERT_FALSE(TStatdeskMainForm::RefreshRunning());
  EXPECT_FALSE(form_->MonthLoaded());
  EXPECT_FALSE(form_->XMLFile1->isEnabled());
  EXPECT_FALSE(watch.Shown);
  EXPECT_FALSE(frmMsgBox->isVisible());
}

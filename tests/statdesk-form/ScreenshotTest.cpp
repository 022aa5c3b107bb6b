// Pictures of the main window with a month loaded, of the error box and of the
// progress box, written to the screenshot folder for a look by eye.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "AccountingServer.h"
#include "ConsoleHarness.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

TEST_F(MainWindowTest, ScreenshotsOfWindowAndBoxes) {
  const SYSTEMTIME now = Now();
  WriteMonth(now.wYear, now.wMonth, 2500, 120);
  StartServer();
  OpenForm();
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty());
  const std::string dir = testenv::ScreenshotDir();

  QImage window = form_->grab().toImage();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window.save(QString::fromStdString(dir + "/statdesk-main-window.png")));
  // The window colour shows around the fields.
  EXPECT_EQ(window.pixelColor(1, 1), QColor(98, 114, 212));

  // The chooser open over the grids.
  form_->sbColunmnsClick(nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(form_->grab().save(QString::fromStdString(dir + "/statdesk-column-chooser.png")));
  form_->clbColunmsExit(nullptr);

  // The progress box over the window, as the roads show it.
  frmMsgBox->ShowMessageBox(std::string("Receiving data"), std::string("Receiving data, please wait..."),
                            TfrmMsgBox::ProgressBox);
  QApplication::processEvents();
  QImage progress = frmMsgBox->grab().toImage();
  EXPECT_TRUE(progress.save(QString::fromStdString(dir + "/statdesk-progress-box.png")));
  {
    QImage composed = window.copy();
    QPainter painter(&composed);
    const QPoint at = frmMsgBox->pos() - form_->pos();
    painter.drawImage(at, progress);
    painter.end();
    EXPECT_TRUE(composed.save(QString::fromStdString(dir + "/statdesk-main-window-progress.png")));
  }
  frmMsgBox->Close();

  // The error box of a denied access.
  StopServer();
  StartServer({{"127.0.0.1", "The administrator closed this console's access. "}});
  boxes_->ScreenshotPath = dir + "/statdesk-error-box.png";
  Connect("127.0.0.1 ");
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_TRUE(QImage(QString::fromStdString(dir + "/statdesk-error-box.png")).width() > 0);
}

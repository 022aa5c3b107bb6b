// Not a test: pictures of the graph pages of the real window, as the display shows
// them, for a month of 60 printers and 500 users served by the accounting server on
// 127.0.0.1. scripts/screenshots runs it under Xvfb; the PNGs go to build/screenshots.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "BigMonthTest.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"

namespace {

void Serve(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST_F(BigMonthTest, GraphPagesOfABigMonth) {
  SYSTEMTIME day = Now();
  day.wMonth = static_cast<uint16_t>(day.wMonth == 1 ? 12 : day.wMonth - 1);
  if (day.wMonth == 12) --day.wYear;
  day.wDay = 10;
  LoadBigMonth(day, 15000);
  if (HasFatalFailure()) return;
  const std::string dir = testenv::ScreenshotDir();
  auto shot = [&](const char* name) {
    Serve(400);
    const QPixmap picture = form_->screen()->grabWindow(form_->winId());
    EXPECT_TRUE(picture.save(QString::fromStdString(dir + "/" + name)));
  };
  for (auto [item, name] : {std::pair{1, "graphs-printers-usage.png"}, std::pair{2, "graphs-jobs-distribution.png"}}) {
    form_->JvXPBarMode->ClickItem(item);
    shot(name);
  }
  // Larger, as a maximised window shows it; in the screen's corner, as the parts of a
  // window off the screen are not in the picture.
  form_->move(0, 0);
  form_->resize(1200, 950);
  Serve(1500);  // the X server's answer
  for (auto [item, name] :
       {std::pair{1, "graphs-printers-usage-large.png"}, std::pair{2, "graphs-jobs-distribution-large.png"}}) {
    form_->JvXPBarMode->ClickItem(item);
    shot(name);
  }
}

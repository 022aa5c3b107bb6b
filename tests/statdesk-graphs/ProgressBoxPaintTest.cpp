// The "Processing data" box under a window manager: on a private X server managed by
// openbox, the real window loads a month by each road (the connect button, a refresh
// that found the month grown, the calendar's "<"), then "Printers Usage" is opened.
// From the fill's first step on the UI thread takes no events, as in a long fill; the
// screen where the box stands is read then and over the next second and a half, and
// must show the painted box every time, never a black or empty rectangle.
//
// The window manager's desktop runs in a child process of this test (a test process
// has one display platform): the parent starts Xvfb and openbox and runs one road's
// case in a child on that display.
#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AccountingServer.h"  // the fixture destroys its server
#include "ConsoleHarness.h"
#include "MonthCounts.h"
#include "OpenboxDesktop.h"
#include "ScreenGrab.h"
#include "TJvXPBar.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmMsgBox.h"

namespace {

constexpr char kChildDisplay[] = "TALLIVEX_DESKTOP_DISPLAY";
constexpr char kManagerPid[] = "TALLIVEX_DESKTOP_MANAGER";
constexpr char kManagerDelay[] = "TALLIVEX_DESKTOP_MANAGER_DELAY_MS";

// A window manager slowed down, as on a loaded machine: from now on it takes no
// request for the given time (its process stopped, then let go on from a thread).
class SlowManager {
 public:
  SlowManager() {
    const char* pid = std::getenv(kManagerPid);
    const char* delay = std::getenv(kManagerDelay);
    if (!pid || !delay || std::atoi(delay) <= 0) return;
    pid_ = std::atoi(pid);
    kill(pid_, SIGSTOP);
    thread_ = std::thread([this, ms = std::atoi(delay)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      kill(pid_, SIGCONT);
    });
  }
  ~SlowManager() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  pid_t pid_ = 0;
  std::thread thread_;
};

// How the screen's picture of the box reads: the share of black pixels and of pixels
// in the panel's colour (the frame around the message picture).
struct BoxLook {
  bool OnScreen = false;
  double Black = 1;
  double Panel = 0;
  bool Painted() const { return OnScreen && Black < 0.10 && Panel > 0.15; }
};

BoxLook Look(const QImage& picture, QColor panel) {
  BoxLook look;
  if (picture.isNull()) return look;
  look.OnScreen = true;
  long black = 0, face = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) + qGreen(p) + qBlue(p) < 30) ++black;
      if (std::abs(qRed(p) - panel.red()) + std::abs(qGreen(p) - panel.green()) + std::abs(qBlue(p) - panel.blue()) < 12)
        ++face;
    }
  const double all = static_cast<double>(picture.width()) * picture.height();
  look.Black = black / all;
  look.Panel = face / all;
  return look;
}

class ProgressBoxOnDesktop : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    display_ = std::getenv(kChildDisplay) ? std::getenv(kChildDisplay) : "";
    if (display_.empty()) GTEST_SKIP() << "runs in the child of ProgressBoxUnderOpenbox";
    grab_ = std::make_unique<ScreenGrab>(display_);
    today_ = Now();
    today_.wDay = std::min<uint16_t>(today_.wDay, 28);
  }

  void OpenAndConnect() {
    OpenForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_, 10000));
    form_->Clock = [this] { return today_; };
    form_->SetCalendarDate(today_);
    Connect();
    ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
    Serve(300);
  }

  static void Serve(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Opens "Printers Usage"; at the fill's first step (it asks for today's date) the
  // screen is read at once and then five times more within 1.5 s, the UI thread
  // sleeping between, as a fill that keeps it busy.
  void OpenUsageAndWatchTheBox(const char* road) {
    const QColor panel = frmMsgBox->Panel1->palette().color(QPalette::Window);
    const unsigned box = static_cast<unsigned>(frmMsgBox->winId());
    std::vector<std::pair<int, BoxLook>> looks;
    bool armed = true;
    form_->Clock = [&] {
      if (armed && frmMsgBox->isVisible()) {
        armed = false;
        QElapsedTimer since;
        since.start();
        for (int at : {0, 100, 250, 500, 900, 1500}) {
          while (since.elapsed() < at) QThread::msleep(5);
          const QImage picture = grab_->Window(box);
          looks.emplace_back(at, Look(picture, panel));
          const char* delay = std::getenv(kManagerDelay);
          const std::string slow = delay && std::atoi(delay) > 0 ? "-slow-manager" : "";
          picture.save(QString::fromStdString(testenv::ScreenshotDir() + "/progress-box-" + road + slow + "-" +
                                              std::to_string(at) + "ms.png"));
        }
      }
      return today_;
    };
    {
      const SlowManager slow;
      form_->JvXPBarMode->ClickItem(1);
    }
    form_->Clock = [this] { return today_; };
    ASSERT_FALSE(armed) << "the fill did not start with the box shown";
    for (const auto& [at, look] : looks) {
      if (!look.OnScreen) ADD_FAILURE() << road << ": " << at << " ms into the fill the box is not on the screen";
      else
        EXPECT_TRUE(look.Painted()) << road << ": " << at << " ms into the fill the box reads " << 100 * look.Black
                                    << " % black, " << 100 * look.Panel << " % panel colour";
    }
    EXPECT_TRUE(UsageGraphsFilled);
  }

  std::string display_;
  std::unique_ptr<ScreenGrab> grab_;
  SYSTEMTIME today_{};
};

}  // namespace

TEST_F(ProgressBoxOnDesktop, DISABLED_AfterTheConnectButton) {
  WriteMonth(today_.wYear, today_.wMonth, 3000, 50, 3);
  StartServer();
  OpenAndConnect();
  if (HasFatalFailure()) return;
  OpenUsageAndWatchTheBox("connect");
}

TEST_F(ProgressBoxOnDesktop, DISABLED_AfterARefresh) {
  WriteMonth(today_.wYear, today_.wMonth, 1000, 50, 3);
  StartServer();
  OpenAndConnect();
  if (HasFatalFailure()) return;
  // The server's month replaced by a larger one; the refresh finds it and reloads.
  WriteMonth(today_.wYear, today_.wMonth, 4000, 80, 4);
  form_->RefreshStatsTimerTimer(nullptr);
  QElapsedTimer waited;
  waited.start();
  while (TStatdeskMainForm::RefreshRunning() && waited.elapsed() < 30000) Serve(20);
  ASSERT_FALSE(TStatdeskMainForm::RefreshRunning());
  Serve(300);
  ASSERT_FALSE(UsageGraphsFilled) << "the refresh did not reload";
  OpenUsageAndWatchTheBox("refresh");
}

TEST_F(ProgressBoxOnDesktop, DISABLED_AfterThePreviousMonthButton) {
  SYSTEMTIME before = today_;
  before.wMonth = static_cast<uint16_t>(today_.wMonth == 1 ? 12 : today_.wMonth - 1);
  if (today_.wMonth == 1) --before.wYear;
  WriteMonth(today_.wYear, today_.wMonth, 1000, 50, 3);
  WriteMonth(before.wYear, before.wMonth, 3000, 50, 5);
  StartServer();
  OpenAndConnect();
  if (HasFatalFailure()) return;
  auto* previous = form_->deStaticticsDBDateEdit->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
  ASSERT_NE(previous, nullptr);
  QTest::mouseClick(previous, Qt::LeftButton);
  Serve(300);
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
  ASSERT_EQ(form_->CalendarDate().wMonth, before.wMonth);
  ASSERT_FALSE(UsageGraphsFilled);
  OpenUsageAndWatchTheBox("previous-month");
}

// The parent: a desktop of its own for each road, the road's case run on it.
struct Road {
  const char* Case;
  int ManagerDelayMs;  // 0: the window manager answers at once
};

class ProgressBoxUnderOpenbox : public ::testing::TestWithParam<Road> {};

TEST_P(ProgressBoxUnderOpenbox, IsPaintedThroughTheFill) {
  OpenboxDesktop desktop;
  if (desktop.Display().empty()) GTEST_SKIP() << desktop.Missing();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(desktop.Display()));
  env.insert(kChildDisplay, QString::fromStdString(desktop.Display()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(kManagerPid, QString::number(desktop.ManagerPid()));
  env.insert(kManagerDelay, QString::number(GetParam().ManagerDelayMs));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=ProgressBoxOnDesktop.DISABLED_") + QString::fromLatin1(GetParam().Case)});
  ASSERT_TRUE(child.waitForStarted(10000));
  const bool ended = child.waitForFinished(240000);
  if (!ended) child.kill(), child.waitForFinished(10000);
  const std::string output = child.readAll().toStdString();
  ASSERT_TRUE(ended) << output;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

std::string RoadName(const ::testing::TestParamInfo<Road>& info) {
  std::string name = info.param.Case;
  if (info.param.ManagerDelayMs > 0) name += "_SlowWindowManager";
  return name;
}

INSTANTIATE_TEST_SUITE_P(Roads, ProgressBoxUnderOpenbox,
                         ::testing::Values(Road{"AfterTheConnectButton", 0}, Road{"AfterARefresh", 0},
                                           Road{"AfterThePreviousMonthButton", 0},
                                           Road{"AfterTheConnectButton", 3000}, Road{"AfterARefresh", 3000},
                                           Road{"AfterThePreviousMonthButton", 3000}),
                         RoadName);

// The message sender's window on a real X server: a private Xvfb, started before the
// test main builds the application, whose screen is read straight from the server's
// framebuffer file. Shows what the user sees while a send waits, and each language's
// window as the X server draws it.
#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "HeldSessionPeer.h"
#include "TJvBalloonHint.h"
#include "TJvgExtSpeedButton.h"
#include "TMemo.h"
#include "TestEnv.h"
#include "WirepostFixture.h"

namespace {

// Xvfb on a display of its own choice, its screen in an XWD file in a private folder.
class PrivateXServer {
 public:
  PrivateXServer() {
    std::ifstream cmdline("/proc/self/cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("--gtest_list_tests") != std::string::npos) return;  // test discovery only
    const char* xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0) return;
    char pattern[] = "/tmp/wirepost-x-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes with the test, however it ends
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-fbdir", folder_.c_str(),
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    if (display.empty()) return;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // The screen as the X server holds it now.
  QImage Screen() const {
    std::ifstream in(folder_ + "/Xvfb_screen0", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 100) return {};
    // XWD: a header of 32-bit fields in the server's byte order, the colour map, pixels.
    const bool swap = Field(data, 1, false) != 7;
    auto field = [&](int i) { return Field(data, i, swap); };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                   bytesPerLine = field(12), colours = field(19);
    const size_t start = headerSize + colours * 12;
    if (bitsPerPixel != 32 || data.size() < start + size_t(bytesPerLine) * height) return {};
    QImage image(reinterpret_cast<const uchar*>(data.data() + start), int(width), int(height), int(bytesPerLine),
                 QImage::Format_RGB32);
    return image.copy();
  }

 private:
  static uint32_t Field(const std::string& data, int index, bool swap) {
    uint32_t v;
    std::memcpy(&v, data.data() + 4 * index, 4);
    return swap ? __builtin_bswap32(v) : v;
  }
  std::string folder_;
  pid_t pid_ = -1;
};

PrivateXServer xserver;

class WirepostXTest : public WirepostTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    WirepostTest::SetUp();
  }
  // Shows the window and waits until the X server has drawn it.
  void ShowForm() {
    MakeForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    QTest::qWait(200);
  }
  QRect OnScreen(QWidget* w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
};

TEST_F(WirepostXTest, TwoSecondsIntoASendToASilentPeerThePaneShowsTheWait) {
  HeldSessionPeer peer;
  SetMessengerPort(peer.Port());
  ShowForm();
  form_->Edit2->setText("localhost");
  form_->Memo2->AddLine("an earlier line");
  QTest::qWait(200);
  const QRect pane = OnScreen(form_->Memo2->viewport());

  QImage during;
  peer.ServeOne([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    during = xserver.Screen();
  });
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  peer.Join();
  ASSERT_FALSE(during.isNull()) << "the peer never saw the session request, or the screen could not be read";
  ASSERT_EQ(LogLines().size(), 5);
  ASSERT_EQ(LogLines()[3], "Preparing to send message, please wait... this make take up to 1 minute.");
  QTest::qWait(300);
  const QImage after = xserver.Screen();

  // The four lines' part of the pane, as the screen shows it after the send with the
  // fifth line below them, is what the screen showed while the send waited.
  QTextCursor fifth(form_->Memo2->document()->findBlockByNumber(4));
  const QRect fourLines(pane.topLeft(), QSize(pane.width(), form_->Memo2->cursorRect(fifth).top()));
  ASSERT_GT(fourLines.height(), 20);
  during.copy(OnScreen(form_.get())).save(QString::fromStdString(testenv::ScreenshotDir() + "/wirepost-x-waiting.png"));
  EXPECT_TRUE(during.copy(fourLines) == after.copy(fourLines)) << "the screen still showed the previous outcome";
}

TEST_F(WirepostXTest, BalloonShowingAtTheClickIsGoneFromTheScreenWhileTheSendWaits) {
  HeldSessionPeer peer;
  SetMessengerPort(peer.Port());
  ShowForm();
  form_->Edit2->setText("localhost");

  // The screen a second into a send to a peer that takes the session request and holds
  // it, with or without the "Send" button's balloon showing at the click.
  QRect balloonOnScreen;
  auto screenDuringSend = [&](bool withBalloon) {
    if (withBalloon) {
      QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form_->Button1->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(form_->Button1, &help);
      QWidget* balloon = form_->JvBalloonHint1->Balloon();
      if (!balloon) return QImage();
      balloonOnScreen = balloon->geometry();
      QTest::qWait(300);  // drawn by the X server
    }
    QImage during;
    peer.ServeOne([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      during = xserver.Screen();
    });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    peer.Join();
    QTest::qWait(300);
    return during;
  };
  const QImage withBalloon = screenDuringSend(true);
  const QImage without = screenDuringSend(false);
  ASSERT_FALSE(withBalloon.isNull() || without.isNull()) << "no balloon, no session request or no screen";

  // The balloon hung over "Clear log" and "Clear all"; there the screen shows during the
  // send what it shows in a send without one: the buttons' own pixels.
  const QRect under = balloonOnScreen & OnScreen(form_.get());
  ASSERT_TRUE(under.intersects(OnScreen(form_->Button3)) && under.intersects(OnScreen(form_->Button2)));
  withBalloon.copy(OnScreen(form_.get())).save(QString::fromStdString(testenv::ScreenshotDir() + "/wirepost-x-balloon-send.png"));
  EXPECT_TRUE(withBalloon.copy(under) == without.copy(under)) << "the balloon stayed painted over the buttons";
}

// For a look by eye: the window as the X server draws it, in each shipped language.
TEST_F(WirepostXTest, ScreenshotsOfEachLanguage) {
  for (const char* lang : {"en_US.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    SetLocale(lang);
    ShowForm();
    const std::string path = testenv::ScreenshotDir() + "/wirepost-x-" + std::string(lang, 2) + ".png";
    EXPECT_TRUE(xserver.Screen().copy(OnScreen(form_.get())).save(QString::fromStdString(path))) << path;
    form_.reset();
  }
}

}  // namespace

// The main window on a private X server: the window manager's close request (the close
// button's WM_DELETE_WINDOW) made while the connect road waits on a silent server is
// kept and carried out once the road's error box has been answered.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "AccountingServer.h"
#include "CStandAloneConfig.h"
#include "ConsoleHarness.h"
#include "ScriptedServer.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"
#include "XServer.h"

namespace {

// Xvfb for this process, started before the test main makes the application, which
// then draws on it (not for the listing of the tests).
std::unique_ptr<XServer> StartXServer() {
  std::ifstream cmdline("/proc/self/cmdline");
  const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  if (args.find("--gtest_list_tests") != std::string::npos) return nullptr;
  auto x = std::make_unique<XServer>();
  if (x->Display().empty()) return nullptr;
  setenv("DISPLAY", x->Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return x;
}

const std::unique_ptr<XServer> xserver = StartXServer();

class CloseOnDisplay : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!xserver || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "Xvfb did not start";
    MainWindowTest::SetUp();
  }
};

}  // namespace

TEST_F(CloseOnDisplay, CloseDuringTheConnectRoadIsCarriedOutAfterIt) {
  ScriptedServer silent(std::vector<ScriptedServer::Turn>{{"", true}});
  OpenForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
  form_->TCPClient.ReadTimeout = 3000;
  const unsigned window = static_cast<unsigned>(form_->winId());
  // The close button pressed while the road waits for the access reply.
  std::thread closer([window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    xserver->Close(window);
  });
  // The box stays up a while, so that the request is read while the box blocks the
  // window.
  bool shownDuringBox = false;
  boxes_->BeforeAnswer = [&] {
    QTest::qWait(500);
    shownDuringBox = form_->isVisible();
  };
  Connect("127.0.0.1", std::to_string(silent.Port()));
  closer.join();
  boxes_->BeforeAnswer = nullptr;
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "Connection Error!");
  EXPECT_TRUE(shownDuringBox) << "the road ends before the window closes";

  QElapsedTimer waited;
  waited.start();
  while (form_->isVisible() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(form_->isVisible()) << "the close request was lost";
  // The close's own path ran: the settings as the fields hold them.
  RestartSettings();
  AppConfig->ReadVantagioClientConfig();
  EXPECT_EQ(std::string(AppConfig->ServerToConnect), "127.0.0.1");
  EXPECT_EQ(AppConfig->RemoteAccessPort, silent.Port());
}

// A console on the test's desk: the process-wide objects the entry makes (environment,
// settings, data module, message box), the main window, and an accounting server on a
// free port of 127.0.0.1 serving a folder of month files. Modal message boxes are
// answered by a timer that records what they said.
#pragma once

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "SystemTime.h"

class AccountingServer;
class TStatdeskMainForm;

struct SeenBox {
  std::string Caption;
  std::string Message;
  bool Modal = false;
};

// Answers every modal show of frmMsgBox with the first button and records it.
class BoxAnswerer : public QObject {
  Q_OBJECT
 public:
  BoxAnswerer();
  std::vector<SeenBox> Seen;
  // When set, a PNG of the first modal box is written there.
  std::string ScreenshotPath;
  // When set, runs inside the box's modal loop, before the box is answered.
  std::function<void()> BeforeAnswer;

 private:
  void Poll();
  QTimer timer_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the server on the data folder; denied maps client addresses to reasons.
  void StartServer(const std::map<std::string, std::string>& denied = {});
  void StopServer();
  int ServerPort() const;

  // Makes and shows the main window (the settings are read as it shows).
  TStatdeskMainForm* OpenForm();
  // Closes the window as the user does (the settings are written), then destroys it.
  void CloseForm();
  // A new settings object, as a new start of the console reads them.
  void RestartSettings();

  // Types the server and the port and presses the connect button.
  void Connect(const std::string& server = "127.0.0.1", const std::string& port = {});

  // Month files in the data folder; the path of the written file.
  std::string WriteMonth(int year, int month, int printed, int blocked, unsigned seed = 1);
  std::string MonthPath(int year, int month) const;

  // Debug-log lines written since the test began, without their time stamps.
  std::vector<std::string> NewLogLines() const;
  // Files in the client temporary folder.
  std::vector<std::string> LocalCopies() const;

  static SYSTEMTIME Now();

  std::string dataDir_;
  std::unique_ptr<AccountingServer> server_;
  TStatdeskMainForm* form_ = nullptr;
  std::unique_ptr<BoxAnswerer> boxes_;
  size_t logLinesBefore_ = 0;
};

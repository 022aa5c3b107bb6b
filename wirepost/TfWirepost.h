// The message sender's window: a recipient field, a message field of at most 300
// characters, "Send", "Clear log", "Clear all" and "Help", and a log pane that each
// action appends a line to. Always on top, no maximise box, sized to its controls.
// Its constructor chooses the language (stored choice, then the user's locale). While
// a send blocks the window its buttons and the recipient field are off, and the
// clicks and keys made meanwhile are dropped, not replayed.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class TJvBalloonHint;
class TJvgExtSpeedButton;
class TLMDFormFill;
class TLMDStarter;
class TMemo;

class TfWirepost : public QWidget {
  Q_OBJECT

 public:
  explicit TfWirepost(QWidget* owner = nullptr);

  // Components, in the design's order.
  QLabel* Label2;
  TJvgExtSpeedButton* Button1;
  TMemo* Memo1;
  QLabel* Image2;
  TLMDFormFill* LMDFormFill1;
  TJvBalloonHint* JvBalloonHint1;
  TMemo* Memo2;
  TJvgExtSpeedButton* Button2;
  TJvgExtSpeedButton* Button3;
  QLabel* Label4;
  QLabel* Label5;
  TJvgExtSpeedButton* Helpbtn;
  TLMDStarter* helps;
  QLineEdit* Edit2;

  // Event handlers.
  void FormShow(QObject* Sender);
  void FormKeyPress(QObject* Sender, char& Key);
  void Button1Click(QObject* Sender);
  void Edit21KeyPress(QObject* Sender, char& Key);
  void Edit21Click(QObject* Sender);
  void Memo1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void Button3Click(QObject* Sender);
  void HelpbtnClick(QObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Log(const std::string& line);
  bool centred_ = false;
};

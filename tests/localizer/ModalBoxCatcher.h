// Answers the message boxes that code under test opens with exec(): while it lives it
// looks for the active modal message box every 20 ms, records its caption and text and
// presses OK.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

class ModalBoxCatcher : public QObject {
 public:
  struct Box {
    QString title;
    QString text;
  };

  ModalBoxCatcher();
  const std::vector<Box>& Boxes() const { return boxes_; }
  // All texts of the boxes with that caption, joined by new lines.
  QString TextsTitled(const QString& title) const;

 private:
  void Poll();
  QTimer timer_;
  std::vector<Box> boxes_;
};

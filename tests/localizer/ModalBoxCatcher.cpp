/*
 * The 20 ms timer also fires inside the nested event loop that exec() runs. So Poll can record and
 * close a box while the code under test is still waiting on it. A box without an OK button is
 * rejected instead, and TextsTitled joins the recorded texts that share one caption.
 */
#include "ModalBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

ModalBoxCatcher::ModalBoxCatcher() {
  connect(&timer_, &QTimer::timeout, this, &ModalBoxCatcher::Poll);
  timer_.start(20);
}

void ModalBoxCatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  boxes_.push_back({box->windowTitle(), box->text()});
  if (QAbstractButton* ok = box->button(QMessageBox::Ok))
    ok->click();
  else
    box->reject();
}

QString ModalBoxCatcher::TextsTitled(const QString& title) const {
  QStringList texts;
  for (const Box& b : boxes_) {
    if (b.title == title) texts << b.text;
  }
  return texts.join(QLatin1Char('\n'));
}

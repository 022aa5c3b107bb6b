#include "ShowException.h"

#include <QApplication>
#include <QMessageBox>

#include "Exception.h"

std::string ExceptionBoxText(const std::string& message) {
  std::string text = message;
  // Any last character above '.' in the character table gets a full stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void ShowException(const Exception& e) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  QString::fromStdString(ExceptionBoxText(e.Message())), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

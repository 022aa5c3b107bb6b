#include "StartFailureBox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

bool NoDisplayPlatform(const QString& name) {
  return name.startsWith(QLatin1String("offscreen")) || name.startsWith(QLatin1String("minimal"));
}

}  // namespace

void ShowStartFailure(int& argc, char** argv, const std::string& message) {
  std::fprintf(stderr, "Statdesk: %s\n", message.c_str());
  std::unique_ptr<QApplication> made;
  if (!QCoreApplication::instance()) {
    const QString forced = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (NoDisplayPlatform(forced)) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    // A display that cannot be reached must not end the program with an abort: the
    // offscreen platform then takes over and the box is left out.
    qputenv("QT_QPA_PLATFORM", (forced.isEmpty() ? QStringLiteral("xcb;wayland") : forced).toUtf8() + ";offscreen");
    made = std::make_unique<QApplication>(argc, argv);
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || NoDisplayPlatform(QGuiApplication::platformName()))
    return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Statdesk"),
                  QStringLiteral("The console cannot start:\n") + QString::fromStdString(message), QMessageBox::Ok);
  box.exec();
}

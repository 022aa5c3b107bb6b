#include "TLMDStarter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {

std::function<bool(const QString&)>& Opener() {
  static std::function<bool(const QString&)> opener;
  return opener;
}

}  // namespace

TLMDStarter::TLMDStarter(QObject* owner) : QObject(owner) {}

void TLMDStarter::SetOpener(std::function<bool(const QString&)> opener) { Opener() = std::move(opener); }

QString TLMDStarter::Target() const {
  if (QDir::isAbsolutePath(Command)) return Command;
  return QDir(QCoreApplication::applicationDirPath()).filePath(Command);
}

bool TLMDStarter::Execute() {
  if (Command.isEmpty()) return false;
  const QString target = Target();
  if (Opener()) return Opener()(target);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

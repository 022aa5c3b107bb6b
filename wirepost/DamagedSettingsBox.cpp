#include "DamagedSettingsBox.h"

#include <QApplication>
#include <QMessageBox>

#include "DamagedHiveNotice.h"

void ShowDamagedSettings(QWidget* owner) {
  const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
  if (notice.Parts.empty()) return;
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), QString::fromStdString(notice.Text()),
                  QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("DamagedSettingsBox"));
  box.exec();
}

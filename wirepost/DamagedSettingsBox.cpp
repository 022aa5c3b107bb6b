#include "DamagedSettingsBox.h"

#include <QApplication>
#include <QMessageBox>

#include "DamagedHiveNotice.h"

void ShowDamagedSettings(QWidget* owner) {
  const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
  if (notice.Parts.empty()) return;
  // Break chances in the paths, so that the box wraps them instead of cutting them.
  QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                  QString::fromStdString(registry::WithBreakChances(notice.Text())), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("DamagedSettingsBox"));
  box.exec();
}

#include "DamagedSettingsNotice.h"

#include <QString>

#include "DamagedHiveNotice.h"
#include "TfrmMsgBox.h"

const char* const DamagedSettingsCaption = "Damaged Settings";

bool ShowDamagedSettings(TfrmMsgBox* box) {
  const registry::DamagedHiveNotice notice = registry::SetDamagedHivesAside();
  if (notice.Text.empty() || !box) return notice.UserHiveMoved;
  // The box wraps at blanks only: a break chance after each "/" lets a long path wrap.
  QString text = QString::fromStdString(notice.Text);
  text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  box->ShowMessageBox(QString::fromUtf8(DamagedSettingsCaption), text, TfrmMsgBox::ErrorBox);
  return notice.UserHiveMoved;
}

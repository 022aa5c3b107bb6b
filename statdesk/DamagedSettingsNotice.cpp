#include "DamagedSettingsNotice.h"

#include <QString>

#include "TfrmMsgBox.h"

const char* const DamagedSettingsCaption = "Damaged Settings";

void ShowDamagedSettings(TfrmMsgBox* box, const std::string& notice) {
  if (notice.empty() || !box) return;
  // The box wraps at blanks only: a break chance after each "/" lets a long path wrap.
  QString text = QString::fromStdString(notice);
  text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  box->ShowMessageBox(QString::fromUtf8(DamagedSettingsCaption), text, TfrmMsgBox::ErrorBox);
}

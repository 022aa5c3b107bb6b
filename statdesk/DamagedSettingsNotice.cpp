#include "DamagedSettingsNotice.h"

#include <QString>

#include "TfrmMsgBox.h"

const char* const DamagedSettingsCaption = "Damaged Settings";

void ShowDamagedSettings(TfrmMsgBox* box, const std::vector<std::string>& parts) {
  if (!box) return;
  for (const std::string& part : parts) {
    // The box wraps at blanks only: a break chance after these characters lets a long
    // path or file name wrap.
    QString text;
    for (const QChar c : QString::fromStdString(part)) {
      text += c;
      if (c == u'/' || c == u'.' || c == u'-' || c == u'_') text += QChar(0x200B);
    }
    box->ShowMessageBox(QString::fromUtf8(DamagedSettingsCaption), text, TfrmMsgBox::ErrorBox);
  }
}

#include "DamagedSettingsNotice.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QString>

#include "DamagedHiveNotice.h"
#include "TfrmMsgBox.h"

const char* const DamagedSettingsCaption = "Damaged Settings";

namespace {

// Whether the text, wrapped as the label wraps it, lies inside the label.
bool Fits(const QLabel* label, const QString& text) {
  QLabel measure;
  measure.setFont(label->font());
  measure.setTextFormat(Qt::PlainText);
  measure.setWordWrap(true);
  measure.setText(text);
  const QRect used = QFontMetrics(label->font())
                         .boundingRect(QRect(0, 0, label->width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, text);
  return measure.heightForWidth(label->width()) <= label->height() && used.width() <= label->width();
}

// The text with its paths' middle folders left out, `keep` folders from each end
// kept: "/home/…/registry/HKEY_CURRENT_USER.reg".
QString ShortPaths(const QString& text, int keep) {
  static const QRegularExpression path(QStringLiteral("/[^ ]*/[^ /]*[^ /.:]"));
  QString out;
  qsizetype at = 0;
  for (auto it = path.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    QStringList parts = m.captured().split(u'/');  // "", folders..., file name
    const qsizetype folders = parts.size() - 2;
    if (folders > 2 * keep) parts = parts.mid(0, 1 + keep) + QStringList{QStringLiteral("\u2026")} +
                                    parts.mid(parts.size() - 1 - keep);
    out += parts.join(u'/');
    at = m.capturedEnd();
  }
  return out + text.mid(at);
}

}  // namespace

QString FitDamagedSettingsText(const QLabel* label, const std::string& part) {
  const QString whole = QString::fromStdString(part);
  auto breakable = [](const QString& text) {
    return QString::fromStdString(registry::WithBreakChances(text.toStdString()));
  };
  if (Fits(label, breakable(whole))) return breakable(whole);
  // A deep settings folder: its middle folders give way, the file names stay whole.
  for (int keep = 3; keep >= 0; --keep)
    if (const QString shorter = breakable(ShortPaths(whole, keep)); Fits(label, shorter)) return shorter;
  return breakable(ShortPaths(whole, 0));
}

void ShowDamagedSettings(TfrmMsgBox* box, const std::vector<std::string>& parts) {
  if (!box) return;
  for (const std::string& part : parts)
    box->ShowMessageBox(QString::fromUtf8(DamagedSettingsCaption), FitDamagedSettingsText(box->lblMessage, part),
                        TfrmMsgBox::ErrorBox);
}

/*
 * Builds the field's standard context menu, for a QLineEdit or QPlainTextEdit only, and joins the
 * texts of its non-separator actions after removing "&". The unique_ptr deletes the menu on
 * return, and any other widget gives an empty string.
 */
#include "ContextMenuTexts.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <memory>

QString ContextMenuTexts(QWidget* field) {
  std::unique_ptr<QMenu> menu;
  if (auto* line = qobject_cast<QLineEdit*>(field)) menu.reset(line->createStandardContextMenu());
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) menu.reset(plain->createStandardContextMenu());
  if (!menu) return QString();
  QStringList texts;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) texts << a->text().remove(QLatin1Char('&'));
  }
  return texts.join(QLatin1Char('|'));
}

/*
 * Keeps the text in Qt's '\n' form and converts only at the edges, CR LF going out and '\n' coming
 * in. Each length check counts a '\n' as two, as the edit control does. Each input path (keys,
 * paste, input-method commits, AddLine) cuts its text to the room left before Qt inserts it.
 */
#include "TMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// For "ab\ncd" this gives 5 + 1 = 6.
int WindowsLength(const QString& text) { return static_cast<int>(text.size() + text.count(QLatin1Char('\n'))); }

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

std::string TMemo::Text() const {
  QString text = toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text.toStdString();
}

void TMemo::SetText(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setPlainText(t);
}

int TMemo::TextLength() const { return WindowsLength(toPlainText()); }

QString TMemo::Fitting(const QString& text) const {
  if (maxLength_ <= 0) return text;
  // The selection is replaced, so its length is added back. selectedText marks line breaks with
  // U+2029, which become '\n' first so they count as two. With limit 10, text 8 and no selection,
  // room is 2.
  int room = maxLength_ - TextLength() + WindowsLength(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  QString out;
  for (QChar c : text) {
    int need = c == QLatin1Char('\n') ? 2 : 1;
    // Stops at the first character that does not fit, so a line break needing 2 with 1 left ends
    // the text there.
    if (need > room) break;
    out += c;
    room -= need;
  }
  return out;
}

void TMemo::AddLine(const std::string& line) {
  QString current = toPlainText();
  QString insert = QString::fromStdString(line);
  insert.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (current.isEmpty() || current.endsWith(QLatin1Char('\n')))
    insert += QLatin1Char('\n');
  else
    insert.prepend(QLatin1Char('\n'));
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // No selection is added back, since the line goes at the end; -1 marks no limit.
  int room = maxLength_ > 0 ? maxLength_ - TextLength() : -1;
  if (room >= 0) {
    QString cut;
    for (QChar c : insert) {
      int need = c == QLatin1Char('\n') ? 2 : 1;
      if (need > room) break;
      cut += c;
      room -= need;
    }
    insert = cut;
  }
  if (!insert.isEmpty()) cursor.insertText(insert);
}

QStringList TMemo::Lines() const {
  QStringList lines = toPlainText().split(QLatin1Char('\n'));
  // For "a\nb\n", split gives a, b and an empty last item, which is dropped.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  if (maxLength_ > 0 && !isReadOnly()) {
    QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) text = QStringLiteral("\n");
    bool inserts = !text.isEmpty() && (text == QStringLiteral("\n") || text.at(0).isPrint());
    // A key whose text does not fit whole is swallowed; keys without printable text, such as
    // arrows or Backspace, pass.
    if (inserts && Fitting(text).size() < text.size()) {
      event->accept();  // full: the edit control takes nothing more
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (maxLength_ <= 0 || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
  QString text = source->text();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  textCursor().insertText(Fitting(text));
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (maxLength_ <= 0 || isReadOnly() || commit.isEmpty()) return QPlainTextEdit::inputMethodEvent(event);
  // An input method commits whole words or sentences at once: only what fits goes in.
  QString fitting = commit;
  fitting.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  fitting = Fitting(fitting);
  QInputMethodEvent cut(event->preeditString(), event->attributes());
  cut.setCommitString(fitting, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cut);
  event->accept();
}

// A multi-line edit with the text model of a Windows edit control: lines are joined by
// CR LF, and MaxLength (0 = none) counts characters with each line break as two.
//
// The limit holds against typing, pasting and input-method commits and against AddLine, which appends the
// way a memo's line list does (the line and a line break; a line break first when the
// text does not end in one) and cuts off what does not fit. SetText is not limited.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <string>

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  void SetMaxLength(int length) { maxLength_ = length; }
  int MaxLength() const { return maxLength_; }

  // The whole text, lines joined by CR LF.
  std::string Text() const;
  void SetText(const std::string& text);
  // Length as the edit control counts it.
  int TextLength() const;

  void AddLine(const std::string& line);
  // The lines, without the empty one after a final line break.
  QStringList Lines() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // How much of text fits in place of the selection, by the edit control's count.
  QString Fitting(const QString& text) const;

  int maxLength_ = 0;
};

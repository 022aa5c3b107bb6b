// Balloon-style hints: a rounded balloon with a header line (icon and bold header
// text), the hint text below it and, optionally, a close button; its tail points at
// the widget it belongs to.
//
// Installed as the application's hint window (SetApplicationHint(true)), it takes
// over every tool tip of the application: a widget's toolTip() is shown in the
// balloon instead of the plain tool tip, with this object's header and icon. The
// balloon goes when the mouse leaves the widget, on a click, on its close button, or
// after HideAfterMs. The statistics console uses the header "Information:", the
// message sender "Info:".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

class TJvBalloonHint : public QObject {
  Q_OBJECT
  // The header as a text property, so that a language file can translate it.
  Q_PROPERTY(QString Header READ Header WRITE SetHeader)

 public:
  enum class Icon { None, Info, Warning, Error };

  explicit TJvBalloonHint(QObject* owner = nullptr);
  ~TJvBalloonHint() override;

  void SetHeader(const QString& header) { header_ = header; }
  QString Header() const { return header_; }
  void SetIcon(Icon icon) { icon_ = icon; }
  Icon GetIcon() const { return icon_; }
  void SetShowCloseButton(bool show) { closeButton_ = show; }
  bool ShowCloseButton() const { return closeButton_; }
  void SetHideAfterMs(int ms) { hideAfterMs_ = ms; }

  // Takes over (or gives back) the tool tips of the whole application.
  void SetApplicationHint(bool on);
  bool ApplicationHint() const { return applicationHint_; }

  // Shows the balloon with text at anchor; CancelHint hides it.
  void ActivateHint(QWidget* anchor, const QString& text);
  void CancelHint();

  // The balloon window while shown (else null), its text and its anchor.
  QWidget* Balloon() const;
  QString CurrentText() const { return text_; }
  QWidget* CurrentAnchor() const { return anchor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString header_;
  Icon icon_ = Icon::Info;
  bool closeButton_ = true;
  int hideAfterMs_ = 10000;
  bool applicationHint_ = false;
  QString text_;
  QPointer<QWidget> anchor_;
  QPointer<QWidget> balloon_;
  QTimer* hideTimer_;
};

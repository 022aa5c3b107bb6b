// A horizontal gauge: a bar filled to Progress of MaxValue with the whole percentage
// ("42%") centred on it. A maximum of 0 (or below) is ignored and the old one kept;
// progress is held within 0 to the maximum.
#pragma once

#include <QColor>
#include <QWidget>

class TCGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TCGauge(QWidget* parent = nullptr);

  void SetMaxValue(int value);
  void SetProgress(int value);
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  int PercentDone() const;  // whole percent, rounded down
  QString Text() const;     // "N%"

  void SetForeColor(const QColor& c);
  void SetBackColor(const QColor& c);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int max_ = 100;
  int progress_ = 0;
  QColor fore_{0, 0, 128};
  QColor back_{Qt::white};
};

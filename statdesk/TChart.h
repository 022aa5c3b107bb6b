// A chart widget over Qt Charts with the contents of a ChartData: series by index,
// title, legend. The day and per-name charts are flat, with a bottom axis fixed from
// 1 to 31 ("Days") and a value axis that grows with the points; the pie charts show
// one slice per point, labelled with its label and value, and a legend of labels with
// their shares in percent. The look: white 11-pixel title over a blue gradient panel,
// white back wall, blue legend text.
#pragma once

#include <QChartView>
#include <QString>
#include <vector>

#include "ChartData.h"

class QAbstractSeries;
class QBarCategoryAxis;
class QValueAxis;

class TChart : public QChartView {
  Q_OBJECT

 public:
  enum class Style { Days, Pie };
  TChart(Style style, QWidget* parent = nullptr);

  ChartData& Data() { return data_; }
  const ChartData& Data() const { return data_; }

  void SetTitle(const QString& title);
  QString Title() const;
  void SetLegendVisible(bool visible);
  bool LegendVisible() const;

  // Draws the changed series now instead of at the next paint.
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnChange(int index);
  void Build(int index);
  void UpdateValueAxis();

  Style style_;
  ChartData data_;
  std::vector<QAbstractSeries*> drawn_;  // one per series of data_
  std::vector<bool> dirty_;
  QValueAxis* axisX_ = nullptr;
  QBarCategoryAxis* axisDays_ = nullptr;
  QValueAxis* axisY_ = nullptr;
};

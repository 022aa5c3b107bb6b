// A chart widget over Qt Charts with the contents of a ChartData: series by index,
// title, legend. The day and per-name charts are flat, with a bottom axis fixed from
// 1 to 31 ("Days"), dashed grid lines and a value axis that grows with the points; the
// mouse zooms them (drag a rectangle, or the wheel), pans them (drag with the right
// button) and a right click without a drag shows the whole month again, after a zoom
// as after a pan. Both axes show whole numbers only, each once. A bar shows its value
// above it; marks that do not fit side by side are drawn smaller, then turned, then
// left out, never over each other or outside the plot, at every zoom. A line chart's
// legend stands beside the plot, as wide as its names up to what the 31 days leave.
// The pie charts show one slice per point, each with a mark of its label (cut to fit)
// and value outside the pie, and a legend of labels with their shares in percent (one
// decimal). The look: white bold 11-pixel title with a dark shadow over a blue
// gradient panel, white back wall, blue legend text; the legend scrolls, so that it
// shows every entry and the plot keeps its width. Everything a chart draws stays in
// the part of it that its window shows.
//
// Every change of the contents is drawn into the Qt Charts series at once when Sync()
// runs, and by itself right after the change as soon as the event loop turns, never
// while a paint is under way.
#pragma once

#include <QChartView>
#include <QPoint>
#include <QString>
#include <vector>

#include "ChartData.h"

class QAbstractSeries;
class QBarCategoryAxis;
class QGraphicsItemGroup;
class QValueAxis;
class TChartLegend;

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
  bool LegendVisible() const { return legendVisible_; }
  // The legend widget (line and pie charts).
  TChartLegend* Legend() const { return legend_; }
  // The marks of the pie or the bars, as drawn: text and box in chart coordinates.
  struct Mark {
    QString Text;
    QRectF Box;
  };
  std::vector<Mark> PieMarks() const { return pieMarks_; }
  std::vector<Mark> BarMarks() const { return barMarks_; }

  // Days 1 to 31 and the whole value range again (what a right click does).
  void ShowWholeMonth();

  // Draws the changed series now.
  void Sync();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void OnChange(int index);
  void Build(int index);
  void UpdateValueAxis();
  void UpdateLegend();
  void PlaceLegend(bool siblingsToo = true);
  int LineLegendWidth() const;
  void PlaceBarMarks();
  void PostBarMarks();
  QRect ShownRect() const;  // the part of the chart that its window can show
  void ArrangePieMarks();
  void Animated(bool on);

  Style style_;
  ChartData data_;
  std::vector<QAbstractSeries*> drawn_;  // one per series of data_
  std::vector<bool> dirty_;
  bool syncPosted_ = false;
  QValueAxis* axisX_ = nullptr;
  QBarCategoryAxis* axisDays_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  TChartLegend* legend_ = nullptr;
  bool legendVisible_ = true;
  QGraphicsItemGroup* marks_ = nullptr;  // pie marks and their leader lines
  std::vector<Mark> pieMarks_;
  QGraphicsItemGroup* barGroup_ = nullptr;  // bar value marks
  std::vector<Mark> barMarks_;
  bool barMarksPosted_ = false;
  bool syncing_ = false;  // the chart's own relayout inside Sync arranges nothing
  bool panning_ = false;
  bool panned_ = false;
  QPoint panFrom_;
};

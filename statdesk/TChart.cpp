#include "TChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

QFont SmallFont(int pixels) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

QColor TColour(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace

TChart::TChart(Style style, QWidget* parent) : QChartView(parent), style_(style) {
  auto* c = new QChart;
  c->setAnimationOptions(QChart::NoAnimation);
  c->setMargins(QMargins(4, 2, 4, 2));
  c->setBackgroundRoundness(0);
  // Panel 13922914 under a gradient from 15654101 to 13922914.
  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setColorAt(0, TColour(15654101));
  gradient.setColorAt(1, TColour(13922914));
  c->setBackgroundBrush(gradient);
  c->setBackgroundPen(Qt::NoPen);
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setStyleHint(QFont::SansSerif);
  titleFont.setPixelSize(11);
  c->setTitleFont(titleFont);
  c->setTitleBrush(Qt::white);
  c->legend()->setLabelColor(Qt::blue);
  c->legend()->setFont(SmallFont(10));
  if (style_ == Style::Days) {
    c->setPlotAreaBackgroundBrush(Qt::white);
    c->setPlotAreaBackgroundVisible(true);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%d"));
    axisY_->setRange(0, 1);
    axisY_->setLabelsFont(SmallFont(9));
    axisY_->setTickCount(3);
    c->addAxis(axisY_, Qt::AlignLeft);
    setRubberBand(QChartView::RectangleRubberBand);  // zoom with the mouse
    // Beside the plot: a 140-pixel chart has no height to spare for a legend row.
    c->legend()->setAlignment(Qt::AlignRight);
    c->legend()->setFont(SmallFont(9));
  } else {
    c->legend()->setAlignment(Qt::AlignBottom);
  }
  setChart(c);
  setRenderHint(QPainter::Antialiasing);
  data_.OnChange = [this](int index) { OnChange(index); };
}

void TChart::SetTitle(const QString& title) { chart()->setTitle(title); }
QString TChart::Title() const { return chart()->title(); }
void TChart::SetLegendVisible(bool visible) { chart()->legend()->setVisible(visible); }
bool TChart::LegendVisible() const { return chart()->legend()->isVisible(); }

void TChart::OnChange(int index) {
  if (static_cast<int>(dirty_.size()) <= index) dirty_.resize(static_cast<size_t>(index) + 1, true);
  dirty_[static_cast<size_t>(index)] = true;
  update();
}

void TChart::paintEvent(QPaintEvent* event) {
  Sync();
  QChartView::paintEvent(event);
}

void TChart::Sync() {
  bool any = false;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (!dirty_[i]) continue;
    Build(static_cast<int>(i));
    dirty_[i] = false;
    any = true;
  }
  if (any && axisY_) UpdateValueAxis();
}

void TChart::Build(int index) {
  const ChartData::Series& s = data_.At(index);
  QChart* c = chart();
  while (static_cast<int>(drawn_.size()) <= index) drawn_.push_back(nullptr);
  QAbstractSeries*& drawn = drawn_[static_cast<size_t>(index)];
  const QColor colour = TColour(s.Colour);

  switch (s.SeriesKind) {
    case ChartData::Kind::Bar: {
      if (!axisDays_) {
        axisDays_ = new QBarCategoryAxis;
        QStringList days;
        for (int d = 1; d <= 31; ++d) days << QString::number(d);
        axisDays_->append(days);
        axisDays_->setTitleText(QStringLiteral("Days"));
        axisDays_->setTitleBrush(Qt::blue);
        axisDays_->setTitleFont(SmallFont(9));
        axisDays_->setLabelsFont(SmallFont(8));
        c->addAxis(axisDays_, Qt::AlignBottom);
      }
      auto* bars = static_cast<QBarSeries*>(drawn);
      if (!bars) {
        bars = new QBarSeries;
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars->setBarWidth(0.7);
        c->addSeries(bars);
        bars->attachAxis(axisDays_);
        bars->attachAxis(axisY_);
        drawn = bars;
      }
      bars->clear();
      auto* set = new QBarSet(QString::fromStdString(s.Title));
      QLinearGradient g(0, 0, 0, 1);
      g.setCoordinateMode(QGradient::ObjectBoundingMode);
      g.setColorAt(0, colour.lighter(160));
      g.setColorAt(1, colour);
      set->setBrush(g);
      set->setPen(QPen(colour.darker(130)));
      set->setLabelColor(Qt::black);
      set->setLabelFont(SmallFont(9));
      // One bar per day 1 to 31 up to the last point; a day without a point stays empty.
      std::vector<double> byDay(31, 0.0);
      int last = 0;
      for (const auto& p : s.Points) {
        const int d = static_cast<int>(std::lround(p.X));
        if (d >= 1 && d <= 31) {
          byDay[static_cast<size_t>(d - 1)] = p.Y;
          last = std::max(last, d);
        }
      }
      for (int d = 0; d < last; ++d) set->append(byDay[static_cast<size_t>(d)]);
      bars->append(set);
      bars->setVisible(!s.Points.empty());
      break;
    }
    case ChartData::Kind::FastLine:
      break;  // kept empty and without a pen: nothing to draw
    case ChartData::Kind::Line: {
      if (!axisX_ && !axisDays_) {
        axisX_ = new QValueAxis;
        axisX_->setRange(1, 31);
        axisX_->setTickCount(31);
        axisX_->setLabelFormat(QStringLiteral("%d"));
        axisX_->setTitleText(QStringLiteral("Days"));
        axisX_->setTitleBrush(Qt::blue);
        axisX_->setTitleFont(SmallFont(9));
        axisX_->setLabelsFont(SmallFont(8));
        axisX_->setGridLinePen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
        c->addAxis(axisX_, Qt::AlignBottom);
      }
      auto* line = static_cast<QLineSeries*>(drawn);
      if (!line) {
        line = new QLineSeries;
        c->addSeries(line);
        line->attachAxis(axisX_ ? static_cast<QAbstractAxis*>(axisX_) : axisDays_);
        line->attachAxis(axisY_);
        drawn = line;
      }
      QList<QPointF> points;
      points.reserve(static_cast<qsizetype>(s.Points.size()));
      for (const auto& p : s.Points) points.append(QPointF(p.X, p.Y));
      line->replace(points);
      line->setName(QString::fromStdString(s.Title));
      QPen pen(colour, 2);
      line->setPen(pen);
      for (QLegendMarker* m : c->legend()->markers(line)) m->setVisible(s.ShowInLegend);
      break;
    }
    case ChartData::Kind::Pie: {
      auto* pie = static_cast<QPieSeries*>(drawn);
      if (!pie) {
        pie = new QPieSeries;
        pie->setPieSize(0.62);
        pie->setPieStartAngle(10);
        pie->setPieEndAngle(370);
        c->addSeries(pie);
        drawn = pie;
      }
      pie->clear();
      double total = 0;
      for (const auto& p : s.Points) total += p.Y;
      int n = 0;
      for (const auto& p : s.Points) {
        const QString label = QString::fromStdString(p.Label);
        auto* slice = pie->append(label + QStringLiteral(" ") + QString::number(p.Y, 'g', 10), p.Y);
        slice->setLabelVisible(true);
        slice->setLabelColor(Qt::black);
        slice->setLabelFont(SmallFont(10));
        slice->setBrush(TColour(p.Colour == ChartData::clTeeColor ? ChartData::PaletteColour(n) : p.Colour));
        ++n;
      }
      // Legend: the label and its share at the right.
      const QList<QLegendMarker*> markers = c->legend()->markers(pie);
      for (int i = 0; i < markers.size() && i < static_cast<int>(s.Points.size()); ++i) {
        const auto& p = s.Points[static_cast<size_t>(i)];
        const double share = total > 0 ? 100.0 * p.Y / total : 0.0;
        markers[i]->setLabel(QString::fromStdString(p.Label) + QStringLiteral("   ") +
                             QString::number(share, 'f', 0) + QStringLiteral(" %"));
      }
      break;
    }
  }
}

void TChart::UpdateValueAxis() {
  double top = 0;
  for (int i = 0; i < data_.SeriesCount(); ++i)
    for (const auto& p : data_.At(i).Points) top = std::max(top, p.Y);
  // Room above the highest point for the bar marks.
  axisY_->setRange(0, top > 0 ? std::ceil(top * 1.15) : 1);

}

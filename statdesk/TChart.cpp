#include "TChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "PieMarkLayout.h"
#include "TChartLegend.h"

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

QPen DashedGrid() { return QPen(QColor(128, 128, 128), 1, Qt::DashLine); }

// "12", "0.35": a share in percent with at most two decimals.
QString Percent(double share) {
  QString text = QString::number(share, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text + QStringLiteral(" %");
}

QString SliceText(const ChartData::Point& p) {
  return QString::fromStdString(p.Label) + QStringLiteral(" ") + QString::number(p.Y, 'g', 10);
}

constexpr int kLegendGap = 4;
constexpr int kTitleRoom = 20;  // the title's row above the legend beside a plot
constexpr int kPieLegendRows = 2;
constexpr int kLineLegendWidth = 150;  // the 31 days need the rest of a 727-pixel chart

}  // namespace

TChart::TChart(Style style, QWidget* parent) : QChartView(new QChart, parent), style_(style) {
  QChart* c = chart();
  c->setAnimationOptions(QChart::NoAnimation);
  c->setAnimationDuration(250);
  c->setMargins(QMargins(4, 2, 4, 2));
  c->setBackgroundRoundness(0);
  // Panel 13922914 under a gradient from 15654101 to 13922914.
  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  gradient.setColorAt(0, TColour(15654101));
  gradient.setColorAt(1, TColour(13922914));
  c->setBackgroundBrush(gradient);
  c->setBackgroundPen(Qt::NoPen);
  // White on the light top of the gradient: bold, over a dark shadow.
  QFont titleFont = SmallFont(11);
  titleFont.setBold(true);
  c->setTitleFont(titleFont);
  c->setTitleBrush(Qt::white);
  // The chart's own legend cannot scroll: ours shows every entry.
  c->legend()->hide();
  if (style_ == Style::Days) {
    c->setPlotAreaBackgroundBrush(Qt::white);
    c->setPlotAreaBackgroundVisible(true);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%d"));
    axisY_->setRange(0, 1);
    axisY_->setLabelsFont(SmallFont(9));
    axisY_->setTickCount(3);
    axisY_->setGridLinePen(DashedGrid());
    c->addAxis(axisY_, Qt::AlignLeft);
    setRubberBand(QChartView::RectangleRubberBand);  // zoom with the mouse
    legend_ = new TChartLegend(TChartLegend::Shape::Column, this);
  } else {
    legend_ = new TChartLegend(TChartLegend::Shape::Rows, this);
    marks_ = new QGraphicsItemGroup(c);
    marks_->setZValue(10);
    connect(c, &QChart::plotAreaChanged, this, [this] { ArrangePieMarks(); });
  }
  setRenderHint(QPainter::Antialiasing);
  // A relayout (a new legend width, a zoom) moves most items at once: paint it whole.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  data_.OnChange = [this](int index) { OnChange(index); };
  PlaceLegend();
}

void TChart::SetTitle(const QString& title) {
  chart()->setTitle(title);
  // The title item is the chart's own text item; it gets its shadow once.
  for (QGraphicsItem* item : chart()->childItems()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (!text || text->graphicsEffect()) continue;
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(QColor(10, 20, 70, 230));
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(3);
    text->setGraphicsEffect(shadow);
  }
}

QString TChart::Title() const { return chart()->title(); }

void TChart::SetLegendVisible(bool visible) {
  legendVisible_ = visible;
  PlaceLegend();
}

void TChart::OnChange(int index) {
  if (static_cast<int>(dirty_.size()) <= index) dirty_.resize(static_cast<size_t>(index) + 1, true);
  dirty_[static_cast<size_t>(index)] = true;
  // Drawn when the event loop turns, as one change however many points came.
  if (!syncPosted_) {
    syncPosted_ = true;
    QTimer::singleShot(0, this, [this] { Sync(); });
  }
}

void TChart::Sync() {
  syncPosted_ = false;
  if (std::none_of(dirty_.begin(), dirty_.end(), [](bool d) { return d; })) return;
  Animated(false);
  if (chart()->isZoomed()) chart()->zoomReset();
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (!dirty_[i]) continue;
    dirty_[i] = false;
    Build(static_cast<int>(i));
  }
  if (axisY_) UpdateValueAxis();
  UpdateLegend();
  if (marks_) ArrangePieMarks();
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
        axisDays_->setGridLinePen(DashedGrid());
        axisDays_->setTruncateLabels(false);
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
        axisX_->setGridLinePen(DashedGrid());
        // Two digits fit a day's width; the axis would elide them for the text margins.
        axisX_->setTruncateLabels(false);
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
      line->setPen(QPen(colour, 2));
      break;
    }
    case ChartData::Kind::Pie: {
      auto* pie = static_cast<QPieSeries*>(drawn);
      if (!pie) {
        pie = new QPieSeries;
        pie->setPieStartAngle(10);
        pie->setPieEndAngle(370);
        c->addSeries(pie);
        drawn = pie;
      }
      // All slices made first and handed over in one append: the chart lays out its
      // markers once, not once per slice.
      QList<QPieSlice*> slices;
      slices.reserve(static_cast<qsizetype>(s.Points.size()));
      int n = 0;
      for (const auto& p : s.Points) {
        auto* slice = new QPieSlice(SliceText(p), p.Y);
        slice->setLabelVisible(false);  // the marks are drawn apart, spread out
        slice->setBorderColor(Qt::white);
        slice->setBrush(TColour(p.Colour == ChartData::clTeeColor ? ChartData::PaletteColour(n) : p.Colour));
        slices.append(slice);
        ++n;
      }
      pie->clear();
      if (!slices.isEmpty()) pie->append(slices);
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

void TChart::UpdateLegend() {
  std::vector<TChartLegend::Entry> entries;
  if (style_ == Style::Days) {
    for (int i = 0; i < data_.SeriesCount(); ++i) {
      const ChartData::Series& s = data_.At(i);
      if (s.SeriesKind == ChartData::Kind::Line && s.ShowInLegend)
        entries.push_back({QString::fromStdString(s.Title), TColour(s.Colour)});
    }
  } else if (data_.SeriesCount() > 0) {
    // The slices, largest first, each with its share at the right.
    const ChartData::Series& s = data_.At(0);
    double total = 0;
    for (const auto& p : s.Points) total += p.Y;
    int n = 0;
    for (const auto& p : s.Points) {
      const QColor colour = TColour(p.Colour == ChartData::clTeeColor ? ChartData::PaletteColour(n) : p.Colour);
      entries.push_back({QString::fromStdString(p.Label) + QStringLiteral("    ") +
                             Percent(total > 0 ? 100.0 * p.Y / total : 0.0),
                         colour});
      ++n;
    }
  }
  legend_->SetEntries(entries);
  PlaceLegend();
}

QRect TChart::ShownRect() const {
  // Inside every widget that holds the chart, up to its window.
  QRect shown(QPoint(0, 0), size());
  for (const QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
    shown &= QRect(mapFrom(w, QPoint(0, 0)), w->size());
  return shown;
}

void TChart::PlaceLegend() {
  const bool shown = legendVisible_ && !legend_->Entries().empty();
  const QRect visible = ShownRect();
  legend_->setVisible(shown);
  QMargins margins(4, 2, 4, 2);
  if (shown && style_ == Style::Days) {
    // Beside the plot, as wide as the 31 days leave room for, the same for every chart
    // of a page so that their days line up.
    const int w = std::max(60, std::min(kLineLegendWidth, width() / 5));
    legend_->setGeometry(width() - w - kLegendGap, kTitleRoom, w, height() - kTitleRoom - kLegendGap);
    margins.setRight(w + 2 * kLegendGap);
  } else if (shown) {
    // Under the pie, entries wrapped into as many columns as fit, scrolled beyond two rows.
    const int w = visible.width() - 2 * kLegendGap;
    const int columns = std::max(1, (w - 20) / std::max(1, legend_->WidestEntry() - 20));
    const int rows = (static_cast<int>(legend_->Entries().size()) + columns - 1) / columns;
    const int h = std::min(rows, kPieLegendRows) * legend_->RowHeight() + 4;
    legend_->setGeometry(visible.left() + kLegendGap, height() - h - kLegendGap, w, h);
    margins.setBottom(h + 2 * kLegendGap);
  }
  if (chart()->margins() != margins) chart()->setMargins(margins);
}

void TChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  PlaceLegend();
}

void TChart::moveEvent(QMoveEvent* event) {
  QChartView::moveEvent(event);
  PlaceLegend();
}

std::vector<TChart::PieMark> TChart::PieMarks() const { return pieMarks_; }

void TChart::ArrangePieMarks() {
  qDeleteAll(marks_->childItems());
  pieMarks_.clear();
  if (drawn_.empty() || !drawn_[0]) return;
  auto* pie = static_cast<QPieSeries*>(drawn_[0]);
  // The marks stay inside the part of the chart that its page shows, down to the legend;
  // they may rise beside the title where they keep clear of it, the pie stays under it.
  // The chart fills the view from its top left corner: view and chart coordinates agree.
  const QRectF plot = chart()->plotArea();
  const QRectF shown(ShownRect());
  const QRectF areas[] = {
      QRectF(plot.left(), chart()->margins().top(), plot.width(), plot.bottom() - chart()->margins().top()).intersected(shown),
      plot.intersected(shown)};
  if (areas[1].width() < 10 || areas[1].height() < 10) return;
  QRectF title;
  for (QGraphicsItem* item : chart()->childItems())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
      title = text->mapRectToParent(text->boundingRect());
  const QList<QPieSlice*> slices = pie->slices();
  auto clearOfTitle = [&](const PieMarkLayout::Result& r) {
    return std::none_of(r.Places.begin(), r.Places.end(),
                        [&](const PieMarkLayout::Place& p) { return p.Shown && p.Box.intersects(title); });
  };

  // The largest font from 9 down to 7 pixels at which every mark finds a place.
  QFont font;
  PieMarkLayout::Result placed;
  for (int pixels = 9; pixels >= 7; --pixels) {
    font = SmallFont(pixels);
    const QFontMetricsF metrics(font);
    std::vector<PieMarkLayout::Mark> marks;
    for (QPieSlice* slice : slices)
      marks.push_back({slice->startAngle() + slice->angleSpan() / 2, metrics.horizontalAdvance(slice->label()) + 8});
    for (const QRectF& area : areas) {
      placed = PieMarkLayout::Arrange(marks, area, metrics.height() + 2, plot);
      if (clearOfTitle(placed)) break;
    }
    if (placed.Shown == static_cast<int>(slices.size())) break;
  }
  // The pie where the layout wants it, a little inside its circle.
  pie->setHorizontalPosition((placed.Centre.x() - plot.left()) / plot.width());
  pie->setVerticalPosition((placed.Centre.y() - plot.top()) / plot.height());
  pie->setPieSize(std::clamp(2 * (placed.Radius - 3) / std::min(plot.width(), plot.height()), 0.05, 1.0));

  // Leader lines under every mark, so that a line to an outer column passes beneath
  // the marks of the inner one.
  const QPen lead(QColor(60, 60, 60), 1);
  for (int i = 0; i < slices.size(); ++i) {
    const PieMarkLayout::Place& p = placed.Places[static_cast<size_t>(i)];
    if (!p.Shown) continue;
    const bool right = p.Box.left() >= placed.Centre.x();
    QPainterPath path(p.Rim);
    path.lineTo(p.Elbow);
    path.lineTo(QPointF(right ? p.Box.left() : p.Box.right(), p.Box.center().y()));
    auto* line = new QGraphicsPathItem(path, marks_);
    line->setPen(lead);
    line->setZValue(0);
    auto* box = new QGraphicsRectItem(p.Box.adjusted(0, 1, 0, -1), marks_);
    box->setBrush(QColor(255, 255, 225));
    box->setPen(QPen(QColor(150, 150, 150), 0.8));
    box->setZValue(1);
    auto* text = new QGraphicsSimpleTextItem(slices[i]->label(), marks_);
    text->setFont(font);
    text->setPos(p.Box.left() + 4, p.Box.top() + 1);
    text->setZValue(2);
    pieMarks_.push_back({slices[i]->label(), p.Box});
  }
}

void TChart::Animated(bool on) {
  chart()->setAnimationOptions(on ? QChart::SeriesAnimations | QChart::GridAxisAnimations : QChart::NoAnimation);
}

void TChart::wheelEvent(QWheelEvent* event) {
  if (style_ != Style::Days || event->angleDelta().y() == 0) return QChartView::wheelEvent(event);
  // Zoom in or out around the point under the mouse.
  const QRectF plot = chart()->plotArea();
  QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
  if (!plot.contains(at)) at = plot.center();
  const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
  const QRectF zoomed(at.x() - (at.x() - plot.left()) / factor, at.y() - (at.y() - plot.top()) / factor,
                      plot.width() / factor, plot.height() / factor);
  Animated(true);
  chart()->zoomIn(zoomed);
  event->accept();
}

void TChart::mousePressEvent(QMouseEvent* event) {
  if (style_ == Style::Days && event->button() == Qt::RightButton) {
    panning_ = true;
    panned_ = false;
    panFrom_ = event->pos();
    event->accept();
    return;
  }
  if (style_ == Style::Days) Animated(true);
  QChartView::mousePressEvent(event);
}

void TChart::mouseMoveEvent(QMouseEvent* event) {
  if (panning_) {
    // The plot follows the mouse; no animation, or it lags behind.
    const QPoint delta = event->pos() - panFrom_;
    if (delta.manhattanLength() > 0) {
      Animated(false);
      chart()->scroll(-delta.x(), delta.y());
      panFrom_ = event->pos();
      panned_ = true;
    }
    event->accept();
    return;
  }
  QChartView::mouseMoveEvent(event);
}

void TChart::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_ && event->button() == Qt::RightButton) {
    panning_ = false;
    // A right click without a drag: the whole month again.
    if (!panned_) {
      Animated(true);
      chart()->zoomReset();
    }
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

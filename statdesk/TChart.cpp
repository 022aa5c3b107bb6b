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
#include <QGraphicsLayout>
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

// "12.0 %", "0.4 %": a share in percent with one decimal, the same everywhere.
QString Percent(double share) { return QString::number(share, 'f', 1) + QStringLiteral(" %"); }

QString ValueText(double value) { return QString::number(value, 'g', 10); }

// A tick step of 1, 2 or 5 times a power of ten, at least 1, that gives at most five
// steps over the span: whole numbers only.
double WholeStep(double span) {
  const double raw = std::max(1.0, span / 5);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw - 1e-9) return m * power;
  return 10 * power;
}

QString SliceText(const ChartData::Point& p) { return QString::fromStdString(p.Label) + QStringLiteral(" ") + ValueText(p.Y); }

constexpr int kLegendGap = 4;
constexpr int kTitleRoom = 20;  // the title's row above the legend beside a plot
constexpr int kPieLegendRows = 2;
constexpr int kLineLegendWidth = 150;  // the 31 days need the rest of a 727-pixel chart
constexpr int kDaysRoom = 31 * 18 + 60;  // the plot's least width: 31 days and the value axis
constexpr int kMaxMarkWidth = 220;     // a pie mark's text is cut beyond this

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
    // Ticks on whole numbers only, at a step that the range decides.
    axisY_->setTickType(QValueAxis::TicksDynamic);
    axisY_->setTickAnchor(0);
    axisY_->setTickInterval(1);
    axisY_->setGridLinePen(DashedGrid());
    c->addAxis(axisY_, Qt::AlignLeft);
    connect(axisY_, &QValueAxis::rangeChanged, this, [this](qreal min, qreal max) {
      axisY_->setTickInterval(WholeStep(max - min));
      PostBarMarks();
    });
    barGroup_ = new QGraphicsItemGroup(c);
    barGroup_->setZValue(10);
    connect(c, &QChart::plotAreaChanged, this, [this] { PostBarMarks(); });
    setRubberBand(QChartView::RectangleRubberBand);  // zoom with the mouse
    legend_ = new TChartLegend(TChartLegend::Shape::Column, this);
  } else {
    legend_ = new TChartLegend(TChartLegend::Shape::Rows, this);
    marks_ = new QGraphicsItemGroup(c);
    marks_->setZValue(10);
    connect(c, &QChart::plotAreaChanged, this, [this] {
      if (!syncing_) ArrangePieMarks();
    });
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
  syncing_ = true;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (!dirty_[i]) continue;
    dirty_[i] = false;
    Build(static_cast<int>(i));
  }
  if (style_ == Style::Days) ShowWholeMonth();
  UpdateLegend();
  // The chart lays itself out for the new legend now, so that the marks are laid out
  // once, for the plot as it will be drawn.
  if (chart()->layout()) chart()->layout()->activate();
  syncing_ = false;
  if (marks_) ArrangePieMarks();
  if (barGroup_) PlaceBarMarks();
}

void TChart::ShowWholeMonth() {
  if (style_ != Style::Days) return;
  if (chart()->isZoomed()) chart()->zoomReset();
  // A pan moves the axes without a zoom: their ranges are set back by hand.
  if (axisX_) axisX_->setRange(1, 31);
  if (axisDays_) axisDays_->setRange(QStringLiteral("1"), QStringLiteral("31"));
  UpdateValueAxis();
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
        connect(axisDays_, &QBarCategoryAxis::rangeChanged, this, [this] { PostBarMarks(); });
      }
      auto* bars = static_cast<QBarSeries*>(drawn);
      if (!bars) {
        bars = new QBarSeries;
        bars->setLabelsVisible(false);  // the value marks are drawn apart, so that they never overlap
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
        // A tick on every whole day that the zoom shows, each day once.
        axisX_->setTickType(QValueAxis::TicksDynamic);
        axisX_->setTickAnchor(1);
        axisX_->setTickInterval(1);
        connect(axisX_, &QValueAxis::rangeChanged, this, [this](qreal min, qreal max) {
          axisX_->setTickInterval(std::max(1.0, std::ceil((max - min) / 31)));
        });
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
      // Borders a shade darker than each slice's own colour and a hairline thin, so
      // that the thinnest slice keeps its colour; none where a border would be a lone
      // radius line (a slice of nothing, or one slice alone).
      const auto filled = std::count_if(s.Points.begin(), s.Points.end(), [](const ChartData::Point& p) { return p.Y > 0; });
      int n = 0;
      for (const auto& p : s.Points) {
        const QColor fill = TColour(p.Colour == ChartData::clTeeColor ? ChartData::PaletteColour(n) : p.Colour);
        auto* slice = new QPieSlice(SliceText(p), p.Y);
        slice->setLabelVisible(false);  // the marks are drawn apart, spread out
        slice->setBrush(fill);
        if (p.Y > 0 && filled > 1) slice->setPen(QPen(fill.darker(125), 0.5));
        else slice->setPen(Qt::NoPen);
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
  // Room above the highest point for the bar marks; 0 to 1 when there is nothing.
  const double max = top > 0 ? std::ceil(top * 1.15) : 1;
  axisY_->setTickInterval(WholeStep(max));
  axisY_->setRange(0, max);
}

void TChart::UpdateLegend() {
  std::vector<TChartLegend::Entry> entries;
  if (style_ == Style::Days) {
    for (int i = 0; i < data_.SeriesCount(); ++i) {
      const ChartData::Series& s = data_.At(i);
      if (s.SeriesKind == ChartData::Kind::Line && s.ShowInLegend)
        entries.push_back({QString::fromStdString(s.Title), TColour(s.Colour), {}});
    }
  } else if (data_.SeriesCount() > 0) {
    // The slices, largest first, each with its share at the right.
    const ChartData::Series& s = data_.At(0);
    double total = 0;
    for (const auto& p : s.Points) total += p.Y;
    int n = 0;
    for (const auto& p : s.Points) {
      const QColor colour = TColour(p.Colour == ChartData::clTeeColor ? ChartData::PaletteColour(n) : p.Colour);
      entries.push_back({QString::fromStdString(p.Label), colour, Percent(total > 0 ? 100.0 * p.Y / total : 0.0)});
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

int TChart::LineLegendWidth() const {
  // As wide as the widest name of the page's line charts, so that their days line up,
  // and at most what the 31 days leave of the chart and 30 % of it (never under 150
  // pixels): an extremely long name is cut, whole in its tooltip.
  int widest = legend_->WidestEntry();
  if (parentWidget())
    for (const TChart* other : parentWidget()->findChildren<TChart*>(Qt::FindDirectChildrenOnly))
      if (other != this && other->style_ == Style::Days && other->legendVisible_ && !other->legend_->Entries().empty())
        widest = std::max(widest, other->legend_->WidestEntry());
  const int most = std::max(kLineLegendWidth, std::min(width() - kDaysRoom, width() * 3 / 10));
  return std::clamp(widest, 60, most);
}

void TChart::PlaceLegend(bool siblingsToo) {
  const bool shown = legendVisible_ && !legend_->Entries().empty();
  const QRect visible = ShownRect();
  legend_->setVisible(shown);
  // The chart draws inside the part of it that its window shows.
  QMargins margins(visible.left() + 4, visible.top() + 2, width() - (visible.left() + visible.width()) + 4,
                   height() - (visible.top() + visible.height()) + 2);
  if (shown && style_ == Style::Days) {
    const int w = LineLegendWidth();
    legend_->setGeometry(visible.left() + visible.width() - w - kLegendGap, visible.top() + kTitleRoom, w,
                         visible.height() - kTitleRoom - kLegendGap);
    margins.setRight(margins.right() + w + 2 * kLegendGap - 4);
  } else if (shown) {
    // Under the pie, entries wrapped into as many columns as fit, scrolled beyond two rows.
    const int w = visible.width() - 2 * kLegendGap;
    const int cell = std::min(legend_->WidestEntry(), TChartLegend::MaxCell);
    const int columns = std::max(1, (w - 20) / std::max(1, cell - 20));
    const int rows = (static_cast<int>(legend_->Entries().size()) + columns - 1) / columns;
    const int h = std::min(rows, kPieLegendRows) * legend_->RowHeight() + 4;
    legend_->setGeometry(visible.left() + kLegendGap, visible.top() + visible.height() - h - kLegendGap, w, h);
    margins.setBottom(margins.bottom() + h + 2 * kLegendGap - 2);
  }
  if (chart()->margins() != margins) chart()->setMargins(margins);
  if (siblingsToo && style_ == Style::Days && parentWidget())
    for (TChart* other : parentWidget()->findChildren<TChart*>(Qt::FindDirectChildrenOnly))
      if (other != this && other->style_ == Style::Days) other->PlaceLegend(false);
}

void TChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  PlaceLegend();
}

void TChart::moveEvent(QMoveEvent* event) {
  QChartView::moveEvent(event);
  PlaceLegend();
}

void TChart::ArrangePieMarks() {
  qDeleteAll(marks_->childItems());
  pieMarks_.clear();
  if (drawn_.empty() || !drawn_[0] || data_.SeriesCount() == 0) return;
  auto* pie = static_cast<QPieSeries*>(drawn_[0]);
  const std::vector<ChartData::Point>& points = data_.At(0).Points;
  // The marks stay inside the plot, in the part of the chart that its window shows:
  // under the title, above the legend, so that neither they nor their leader lines
  // run under the title. The chart fills the view from its top left corner: view and
  // chart coordinates agree.
  const QRectF plot = chart()->plotArea();
  QRectF area = plot.intersected(QRectF(ShownRect()));
  for (QGraphicsItem* item : chart()->childItems())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
      area.setTop(std::max(area.top(), text->mapRectToParent(text->boundingRect()).bottom() + 1));
  if (area.width() < 10 || area.height() < 10) return;
  const QList<QPieSlice*> slices = pie->slices();
  if (slices.size() != static_cast<qsizetype>(points.size())) return;

  // A mark reads the slice's label and value; a long label is cut so that a mark
  // leaves the pie its room, the value always whole.
  const double widest = std::clamp(area.width() / 2 - PieMarkLayout::MinRadius - PieMarkLayout::Lead -
                                       PieMarkLayout::ColumnGap - 8,
                                   40.0, static_cast<double>(kMaxMarkWidth));
  auto markText = [&](const QFontMetricsF& metrics, size_t i) {
    const QString value = QStringLiteral(" ") + ValueText(points[i].Y);
    const QString label = QString::fromStdString(points[i].Label);
    return metrics.elidedText(label, Qt::ElideRight, std::max(0.0, widest - metrics.horizontalAdvance(value))) + value;
  };

  // The largest font from 9 down to 7 pixels at which every mark finds a place.
  QFont font;
  PieMarkLayout::Result placed;
  std::vector<QString> texts;
  for (int pixels = 9; pixels >= 7; --pixels) {
    font = SmallFont(pixels);
    const QFontMetricsF metrics(font);
    std::vector<PieMarkLayout::Mark> marks;
    texts.clear();
    for (qsizetype i = 0; i < slices.size(); ++i) {
      texts.push_back(markText(metrics, static_cast<size_t>(i)));
      marks.push_back({slices[i]->startAngle() + slices[i]->angleSpan() / 2, metrics.horizontalAdvance(texts.back()) + 8});
    }
    placed = PieMarkLayout::Arrange(marks, area, metrics.height() + 2, plot);
    if (placed.Shown == static_cast<int>(slices.size())) break;
  }
  // The pie where the layout wants it, a little inside its circle.
  pie->setHorizontalPosition((placed.Centre.x() - plot.left()) / plot.width());
  pie->setVerticalPosition((placed.Centre.y() - plot.top()) / plot.height());
  pie->setPieSize(std::clamp(2 * (placed.Radius - 3) / std::min(plot.width(), plot.height()), 0.05, 1.0));

  // Leader lines under every mark, so that a line to an outer column passes beneath
  // the marks of the inner one.
  const QPen lead(QColor(60, 60, 60), 1);
  for (qsizetype i = 0; i < slices.size(); ++i) {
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
    auto* text = new QGraphicsSimpleTextItem(texts[static_cast<size_t>(i)], marks_);
    text->setFont(font);
    text->setPos(p.Box.left() + 4, p.Box.top() + 1);
    text->setZValue(2);
    pieMarks_.push_back({texts[static_cast<size_t>(i)], p.Box});
  }
}

void TChart::PostBarMarks() {
  if (!barGroup_ || barMarksPosted_ || syncing_) return;
  // After the chart has taken the new ranges and its own layout.
  barMarksPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    barMarksPosted_ = false;
    PlaceBarMarks();
  });
}

void TChart::PlaceBarMarks() {
  qDeleteAll(barGroup_->childItems());
  barMarks_.clear();
  QBarSeries* bars = nullptr;
  for (int i = 0; i < data_.SeriesCount() && i < static_cast<int>(drawn_.size()); ++i)
    if (data_.At(i).SeriesKind == ChartData::Kind::Bar && drawn_[static_cast<size_t>(i)])
      bars = static_cast<QBarSeries*>(drawn_[static_cast<size_t>(i)]);
  if (!bars || !bars->isVisible() || bars->barSets().isEmpty()) return;
  const QBarSet* set = bars->barSets().front();
  const QRectF plot = chart()->plotArea();
  QChart* c = chart();
  const double slot = c->mapToPosition(QPointF(1, 0), bars).x() - c->mapToPosition(QPointF(0, 0), bars).x();
  if (!(slot > 0)) return;
  std::vector<QString> texts;
  for (int i = 0; i < set->count(); ++i) texts.push_back(ValueText(set->at(i)));
  // One way for all marks of the chart: side by side at 9 or 7 pixels, else turned
  // upright at 8 pixels, else none.
  auto widest = [&](const QFontMetricsF& m) {
    double w = 0;
    for (const QString& t : texts) w = std::max(w, m.horizontalAdvance(t));
    return w;
  };
  QFont font = SmallFont(9);
  bool upright = false;
  if (widest(QFontMetricsF(font)) + 2 > slot) {
    font = SmallFont(7);
    if (widest(QFontMetricsF(font)) + 2 > slot) {
      font = SmallFont(8);
      upright = true;
      if (QFontMetricsF(font).height() + 1 > slot) return;
    }
  }
  const QFontMetricsF metrics(font);
  for (int i = 0; i < set->count(); ++i) {
    const QPointF top = c->mapToPosition(QPointF(i, set->at(i)), bars);
    const double w = metrics.horizontalAdvance(texts[static_cast<size_t>(i)]), h = metrics.height();
    QRectF box = upright ? QRectF(top.x() - h / 2, top.y() - w - 2, h, w) : QRectF(top.x() - w / 2, top.y() - h - 1, w, h);
    if (box.top() < plot.top()) box.moveTop(upright ? top.y() + 2 : plot.top());  // inside a bar that reaches the top
    // Only inside the plot, and never over another mark.
    if (!plot.contains(box)) continue;
    if (std::any_of(barMarks_.begin(), barMarks_.end(), [&](const Mark& m) { return m.Box.intersects(box); })) continue;
    auto* text = new QGraphicsSimpleTextItem(texts[static_cast<size_t>(i)], barGroup_);
    text->setFont(font);
    text->setBrush(Qt::black);
    if (upright) {
      text->setRotation(-90);
      text->setPos(box.left(), box.bottom());
    } else {
      text->setPos(box.topLeft());
    }
    barMarks_.push_back({texts[static_cast<size_t>(i)], box});
  }
}

void TChart::Animated(bool on) {
  // The series glide; the axes jump to their new ticks (an axis animation would walk
  // through tick counts that the whole-number steps never have).
  chart()->setAnimationOptions(on ? QChart::SeriesAnimations : QChart::NoAnimation);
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
    // A right click without a drag: the whole month again, after a zoom or a pan.
    if (!panned_) {
      Animated(true);
      ShowWholeMonth();
    }
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

#include "TChartLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

namespace {
constexpr int kSquare = 9;
constexpr int kPadding = 8;  // square gap, text margins
}  // namespace

TChartLegend::TChartLegend(Shape shape, QWidget* parent) : QListWidget(parent), shape_(shape) {
  QFont f(QStringLiteral("Arial"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(9);
  setFont(f);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(kSquare, kSquare));
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid #8090b0; color: blue; }"
                               "QListWidget::item { border-bottom: 1px solid #d0d8ec; padding: 0px 2px; }"));
  if (shape_ == Shape::Rows) {
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
  }
}

int TChartLegend::RowHeight() const { return std::max(QFontMetrics(font()).height(), kSquare) + 3; }

int TChartLegend::WidestEntry() const {
  return widest_ + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

void TChartLegend::SetEntries(const std::vector<Entry>& entries) {
  if (entries == entries_) return;
  entries_ = entries;
  const QFontMetrics metrics(font());
  widest_ = 0;
  for (const Entry& e : entries_) widest_ = std::max(widest_, metrics.horizontalAdvance(e.Text));
  widest_ += kSquare + 2 * kPadding;
  if (shape_ == Shape::Rows) setGridSize(QSize(widest_, RowHeight()));
  setUpdatesEnabled(false);
  // Entries are reused in place: a refill of 500 names moves no widgets.
  while (count() > static_cast<int>(entries_.size())) delete takeItem(count() - 1);
  for (size_t i = 0; i < entries_.size(); ++i) {
    QListWidgetItem* it = i < static_cast<size_t>(count()) ? item(static_cast<int>(i)) : new QListWidgetItem(this);
    it->setText(entries_[i].Text);
    it->setToolTip(entries_[i].Text);
    QPixmap square(kSquare, kSquare);
    square.fill(entries_[i].Colour);
    QPainter(&square).drawRect(0, 0, kSquare - 1, kSquare - 1);
    it->setIcon(QIcon(square));
    it->setSizeHint(QSize(widest_, RowHeight()));
  }
  setUpdatesEnabled(true);
}

/*
 * Builds the legend's list items from the entries and fits their texts to the cell width.
 * SetEntries measures the widest full text (name plus share), deletes or reuses items so their
 * number matches the entries, paints each colour square and then forces FitTexts. resizeEvent
 * calls FitTexts again, but the texts are only reworked when the cell width has really changed,
 * which fittedTo_ tracks. In the Rows shape the grid size follows the cell width, so the entries
 * wrap into columns of that width.
 */
#include "TChartLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace {
// Side of the colour square in pixels, also used as the icon size and in every width sum below.
constexpr int kSquare = 9;
constexpr int kPadding = 8;  // square gap, text margins
// Four spaces between a name and its share, in both the full text and the shown text.
const QString kShareGap = QStringLiteral("    ");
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
  setTextElideMode(Qt::ElideRight);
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

// The taller of the font's line and the square, with three pixels more for each row.
int TChartLegend::RowHeight() const { return std::max(QFontMetrics(font()).height(), kSquare) + 3; }

int TChartLegend::WidestEntry() const {
  // widest_ already counts the square and padding; adding the frame on both sides and the scroll
  // bar's width turns it into a width for the whole widget.
  return widest_ + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

QString TChartLegend::FullText(int i) const {
  const Entry& e = entries_.at(static_cast<size_t>(i));
  return e.Share.isEmpty() ? e.Text : e.Text + kShareGap + e.Share;
}

int TChartLegend::CellWidth() const {
  // Rows: as wide as the widest entry, up to MaxCell and the legend's own width; a
  // column: the legend's width.
  const int room = viewport()->width();
  // Example: widest_ 150 in a 100-pixel viewport gives 100; widest_ 500 in a wide one is capped at
  // 280. The floors of 40 and 20 keep the cell usable while the viewport is tiny or not yet laid
  // out.
  if (shape_ == Shape::Rows) return std::max(40, std::min({widest_, MaxCell, room}));
  return std::max(20, room);
}

void TChartLegend::SetEntries(const std::vector<Entry>& entries) {
  // Equal entries change nothing, so the items, their texts and fittedTo_ stay as they are.
  if (entries == entries_) return;
  entries_ = entries;
  const QFontMetrics metrics(font());
  widest_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    widest_ = std::max(widest_, metrics.horizontalAdvance(FullText(static_cast<int>(i))));
  // Example: a widest text of 120 pixels gives widest_ 120 + 9 + 16 = 145.
  widest_ += kSquare + 2 * kPadding;
  // Painting stays off while the items are rebuilt and refitted, so the list paints once, at the
  // end.
  setUpdatesEnabled(false);
  // Entries are reused in place: a refill of 500 names moves no widgets.
  while (count() > static_cast<int>(entries_.size())) delete takeItem(count() - 1);
  for (size_t i = 0; i < entries_.size(); ++i) {
    QListWidgetItem* it = i < static_cast<size_t>(count()) ? item(static_cast<int>(i)) : new QListWidgetItem(this);
    it->setToolTip(FullText(static_cast<int>(i)));
    QPixmap square(kSquare, kSquare);
    square.fill(entries_[i].Colour);
    // Outlines the square with the painter's default pen; the temporary painter ends at this
    // statement, before the pixmap becomes an icon.
    QPainter(&square).drawRect(0, 0, kSquare - 1, kSquare - 1);
    it->setIcon(QIcon(square));
  }
  // New texts at an unchanged width still need fitting, so the early return in FitTexts must not
  // fire.
  fittedTo_ = -1;
  FitTexts();
  setUpdatesEnabled(true);
}

void TChartLegend::FitTexts() {
  const int cell = CellWidth();
  if (cell == fittedTo_) return;
  fittedTo_ = cell;
  if (shape_ == Shape::Rows) setGridSize(QSize(cell, RowHeight()));
  const QFontMetrics metrics(font());
  // The text's room: the cell less the square, its gap and the margins.
  const int room = cell - kSquare - 2 * kPadding;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    QString shown;
    if (e.Share.isEmpty()) {
      shown = metrics.elidedText(e.Text, Qt::ElideRight, room);
    } else {
      const QString tail = kShareGap + e.Share;
      // Example: cell 200 gives room 200 - 9 - 16 = 175; a 40-pixel share tail leaves 135 for the
      // name. When nameRoom is no wider than "...", the name is dropped and the share shows alone.
      const int nameRoom = room - metrics.horizontalAdvance(tail);
      QString name = e.Text;
      if (metrics.horizontalAdvance(name) > nameRoom)
        name = nameRoom > metrics.horizontalAdvance(QStringLiteral("...")) ? metrics.elidedText(name, Qt::ElideRight, nameRoom)
                                                                          : QString();
      shown = name + tail;
    }
    QListWidgetItem* it = item(static_cast<int>(i));
    // Only changed texts are set, so a refit at a new width does not touch items that already read
    // right.
    if (it->text() != shown) it->setText(shown);
    it->setSizeHint(QSize(cell, RowHeight()));
  }
}

void TChartLegend::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The base class runs first so that the viewport already has its new width when CellWidth reads
  // it.
  FitTexts();
}

// The legend of a chart: one entry per series or slice, a colour square and a text in
// blue with a dividing line under it. As a column (beside a line chart) it scrolls
// vertically; as rows (under a pie) the entries wrap into columns as wide as the
// widest entry, up to MaxCell pixels, and it scrolls vertically too. An entry may carry
// a share (a pie slice's percentage), kept whole at its right: where the cell is too
// narrow the name is cut instead ("..."), and the whole text shows in the entry's tooltip.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QString>
#include <vector>

class TChartLegend : public QListWidget {
  Q_OBJECT

 public:
  enum class Shape { Column, Rows };
  struct Entry {
    QString Text;
    QColor Colour;
    QString Share;  // shown after the text, never cut; may be empty
    bool operator==(const Entry&) const = default;
  };
  static constexpr int MaxCell = 280;

  TChartLegend(Shape shape, QWidget* parent);

  void SetEntries(const std::vector<Entry>& entries);
  const std::vector<Entry>& Entries() const { return entries_; }
  // The width that shows the widest entry whole, frame and scroll bar included.
  int WidestEntry() const;
  int RowHeight() const;
  // Entry i whole (text and share), and as it shows now.
  QString FullText(int i) const;
  QString ShownText(int i) const { return item(i)->text(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The entries' texts fitted to the cells of the present width.
  void FitTexts();
  int CellWidth() const;

  Shape shape_;
  std::vector<Entry> entries_;
  int widest_ = 0;
  int fittedTo_ = -1;  // the cell width the texts were fitted to
};

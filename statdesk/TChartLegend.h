// The legend of a chart: one entry per series or slice, a colour square and a text in
// blue with a dividing line under it. As a column (beside a line chart) it scrolls
// vertically; as rows (under a pie) the entries wrap into columns as wide as the
// widest entry, so that no text is cut, and it scrolls vertically too.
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
    bool operator==(const Entry&) const = default;
  };

  TChartLegend(Shape shape, QWidget* parent);

  void SetEntries(const std::vector<Entry>& entries);
  const std::vector<Entry>& Entries() const { return entries_; }
  // The width that shows the widest entry whole, frame and scroll bar included.
  int WidestEntry() const;
  int RowHeight() const;

 private:
  Shape shape_;
  std::vector<Entry> entries_;
  int widest_ = 0;
};

// Where the marks of a pie go: outside the pie, to the left and right of it, in
// columns of rows so that no two marks overlap, each joined to its slice by a leader
// line (from the rim, out a little, then across to the mark). The pie's radius is
// the largest that leaves room for the marks; when even the smallest pie leaves too
// few rows, the marks of the smallest slices (the last ones) are left out.
#pragma once

#include <QPointF>
#include <QRectF>
#include <vector>

class PieMarkLayout {
 public:
  struct Mark {
    double MidAngle = 0;  // degrees, 0 at the top, clockwise (as Qt Charts counts)
    double Width = 0;     // the mark's text width in pixels
  };
  struct Place {
    bool Shown = false;
    QPointF Rim;    // where the leader line leaves the slice
    QPointF Elbow;  // where it turns toward the mark
    QRectF Box;     // the mark's text box
  };
  struct Result {
    QPointF Centre;
    double Radius = 0;
    std::vector<Place> Places;  // one per mark, in the order given
    int Shown = 0;
  };

  // Marks in pie order (largest slice first); area: where the marks go; the pie goes
  // in pieRows, the rows of the area that it may take (all of them when empty).
  static Result Arrange(const std::vector<Mark>& marks, const QRectF& area, double rowHeight,
                        const QRectF& pieRows = {});

  static constexpr double Lead = 14;     // room between the rim and the first column
  static constexpr double ColumnGap = 6;
  static constexpr double MinRadius = 40;
};

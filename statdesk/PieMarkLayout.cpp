#include "PieMarkLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Side {
  std::vector<int> marks;  // indices into the marks, in pie order
  double width = 0;        // widest mark of the side
  int columns = 0;
};

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

PieMarkLayout::Result PieMarkLayout::Arrange(const std::vector<Mark>& marks, const QRectF& area, double rowHeight,
                                             const QRectF& pieRows) {
  const QRectF pieArea = pieRows.isEmpty() ? area : pieRows.intersected(area);
  Result result;
  result.Places.resize(marks.size());
  const int rows = std::max(1, static_cast<int>(std::floor(area.height() / rowHeight)));

  // Right of the pie the marks of slices whose middle lies from 0 to 180 degrees.
  Side sides[2];  // 0 left, 1 right
  for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
    Side& side = sides[std::sin(Radians(marks[static_cast<size_t>(i)].MidAngle)) >= 0 ? 1 : 0];
    side.marks.push_back(i);
    side.width = std::max(side.width, marks[static_cast<size_t>(i)].Width);
  }
  // Columns per side: as many as the marks need, as many as leave the smallest pie room.
  for (Side& side : sides) {
    if (side.marks.empty()) continue;
    const double column = side.width + ColumnGap;
    const double room = area.width() / 2 - MinRadius - Lead;
    const int fit = std::max(1, static_cast<int>(std::floor(room / column)));
    const int need = (static_cast<int>(side.marks.size()) + rows - 1) / rows;
    side.columns = std::min(need, fit);
  }
  const double used = sides[0].columns * (sides[0].width + ColumnGap) + sides[1].columns * (sides[1].width + ColumnGap);
  const double byWidth = (area.width() - used) / 2 - Lead;
  // The leader lines turn Lead / 2 outside the rim: they too stay inside the area.
  const double byHeight = pieArea.height() / 2 - Lead / 2 - 1;
  result.Radius = std::max(std::min(MinRadius, byHeight), std::min(byWidth, byHeight));
  // The marks sit evenly around a centre between the columns.
  const double leftRoom = sides[0].columns * (sides[0].width + ColumnGap);
  const double rightRoom = sides[1].columns * (sides[1].width + ColumnGap);
  result.Centre = QPointF(area.left() + leftRoom + (area.width() - leftRoom - rightRoom) / 2, pieArea.center().y());
  const QPointF c = result.Centre;
  const double r = result.Radius;

  for (int s = 0; s < 2; ++s) {
    Side& side = sides[s];
    if (side.marks.empty()) continue;
    // The largest slices first; the rest have no row.
    const size_t capacity = static_cast<size_t>(side.columns) * static_cast<size_t>(rows);
    std::vector<int> shown(side.marks.begin(), side.marks.begin() + static_cast<long>(std::min(capacity, side.marks.size())));
    auto wantedY = [&](int i) {
      return c.y() - (r + Lead / 2) * std::cos(Radians(marks[static_cast<size_t>(i)].MidAngle)) - rowHeight / 2;
    };
    std::sort(shown.begin(), shown.end(), [&](int a, int b) { return wantedY(a) < wantedY(b); });
    for (int col = 0; col < side.columns; ++col) {
      std::vector<int> in;
      for (size_t k = static_cast<size_t>(col); k < shown.size(); k += static_cast<size_t>(side.columns))
        in.push_back(shown[k]);
      // Spread the column: each mark as near its slice as the ones above allow, then
      // pushed back up from the bottom.
      std::vector<double> y(in.size());
      double next = area.top();
      for (size_t k = 0; k < in.size(); ++k) {
        y[k] = std::max(wantedY(in[k]), next);
        next = y[k] + rowHeight;
      }
      double limit = area.bottom() - rowHeight;
      for (size_t k = in.size(); k-- > 0;) {
        y[k] = std::min(y[k], limit);
        limit = y[k] - rowHeight;
      }
      const double offset = r + Lead + col * (side.width + ColumnGap);
      for (size_t k = 0; k < in.size(); ++k) {
        const Mark& m = marks[static_cast<size_t>(in[k])];
        Place& p = result.Places[static_cast<size_t>(in[k])];
        const double a = Radians(m.MidAngle);
        p.Shown = true;
        p.Rim = QPointF(c.x() + r * std::sin(a), c.y() - r * std::cos(a));
        p.Elbow = QPointF(c.x() + (r + Lead / 2) * std::sin(a), c.y() - (r + Lead / 2) * std::cos(a));
        const double x = s == 1 ? c.x() + offset : c.x() - offset - m.Width;
        p.Box = QRectF(x, y[k], m.Width, rowHeight);
        ++result.Shown;
      }
    }
  }
  return result;
}

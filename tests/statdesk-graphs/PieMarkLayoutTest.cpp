// Pie marks placed beside the pie: never over each other, over the pie or outside the
// area; all of them whenever the rows and columns hold them, else the largest slices'.
#include <gtest/gtest.h>

#include <cmath>

#include "PieMarkLayout.h"

namespace {

// n slices from the top clockwise with shares falling by the given ratio.
std::vector<PieMarkLayout::Mark> Slices(int n, double ratio, double width) {
  std::vector<double> values;
  double total = 0;
  for (int i = 0; i < n; ++i) total += values.emplace_back(std::pow(ratio, i));
  std::vector<PieMarkLayout::Mark> marks;
  double angle = 10;
  for (double v : values) {
    const double span = 360 * v / total;
    marks.push_back({angle + span / 2, width});
    angle += span;
  }
  return marks;
}

}  // namespace

TEST(PieMarkLayout, MarksNeverOverlapEachOtherThePieOrTheEdges) {
  struct Case {
    const char* what;
    int slices;
    double ratio, width;
    QRectF area;
    bool all;
  } cases[] = {
      {"a few printers", 5, 0.7, 120, QRectF(10, 20, 780, 230), true},
      {"sixty printers, long names, a wide window", 60, 0.97, 200, QRectF(10, 20, 1200, 230), true},
      {"slices crowded at the top", 40, 0.8, 90, QRectF(0, 0, 800, 300), true},
      {"five hundred users", 500, 0.995, 90, QRectF(54, 20, 700, 320), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PieMarkLayout::Mark> marks = Slices(c.slices, c.ratio, c.width);
    const PieMarkLayout::Result r = PieMarkLayout::Arrange(marks, c.area, 10);
    ASSERT_EQ(r.Places.size(), marks.size());
    EXPECT_EQ(r.Shown == c.slices, c.all) << r.Shown;
    EXPECT_GE(r.Radius, PieMarkLayout::MinRadius);
    for (size_t i = 0; i < r.Places.size(); ++i) {
      const PieMarkLayout::Place& p = r.Places[i];
      if (!p.Shown) continue;
      EXPECT_TRUE(c.area.contains(p.Box)) << i;
      // Clear of the pie: the nearest point of the box lies outside the circle.
      const double nx = std::clamp(r.Centre.x(), p.Box.left(), p.Box.right());
      const double ny = std::clamp(r.Centre.y(), p.Box.top(), p.Box.bottom());
      EXPECT_GT(std::hypot(nx - r.Centre.x(), ny - r.Centre.y()), r.Radius) << i;
      EXPECT_NEAR(std::hypot(p.Rim.x() - r.Centre.x(), p.Rim.y() - r.Centre.y()), r.Radius, 1e-6);
      for (size_t j = i + 1; j < r.Places.size(); ++j)
        if (r.Places[j].Shown) {
          ASSERT_FALSE(p.Box.intersects(r.Places[j].Box)) << i << " " << j;
        }
    }
    // What has no room is the smaller slices' on each side: a mark left out is never
    // that of a larger slice than one shown on its side.
    for (size_t i = 0; i < r.Places.size(); ++i)
      for (size_t j = i + 1; j < r.Places.size(); ++j) {
        const bool sameSide = (std::sin(marks[i].MidAngle * M_PI / 180) >= 0) == (std::sin(marks[j].MidAngle * M_PI / 180) >= 0);
        if (sameSide) {
          EXPECT_FALSE(!r.Places[i].Shown && r.Places[j].Shown) << i << " " << j;
        }
      }
  }
}

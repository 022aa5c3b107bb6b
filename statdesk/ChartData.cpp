#include "ChartData.h"

#include <algorithm>

#include "Exception.h"

namespace {
// Red, green, yellow, blue, fuchsia, teal, navy, maroon, lime, olive, purple, aqua,
// orange, gray: distinct on the white back wall.
constexpr uint32_t kPalette[] = {0x0000FF, 0x008000, 0x00D7FF, 0xFF0000, 0xFF00FF, 0x808000, 0x800000,
                                 0x000080, 0x00FF00, 0x008080, 0x800080, 0xFFFF00, 0x0080FF, 0x808080};
constexpr int kPaletteSize = ChartData::PaletteSize;
static_assert(sizeof kPalette / sizeof kPalette[0] == kPaletteSize);
}  // namespace

uint32_t ChartData::PaletteColour(int n) { return kPalette[((n % kPaletteSize) + kPaletteSize) % kPaletteSize]; }

uint32_t ChartData::NextFreeColour() const {
  // The palette colour that the chart's series use least, the first in palette order
  // among equals: every colour once before any repeats, then again in palette order.
  int uses[kPaletteSize] = {};
  for (const Series& s : series_)
    for (int i = 0; i < kPaletteSize; ++i)
      if (kPalette[i] == s.Colour) ++uses[i];
  return kPalette[std::min_element(uses, uses + kPaletteSize) - uses];
}

int ChartData::AddSeries(Kind kind, const std::string& name, uint32_t colour) {
  Series s;
  s.SeriesKind = kind;
  s.Name = name;
  s.Colour = colour == 0xFFFFFFFF ? NextFreeColour() : colour;
  series_.push_back(std::move(s));
  const int index = SeriesCount() - 1;
  Changed(index);
  return index;
}

const ChartData::Series& ChartData::At(int index) const {
  if (index < 0 || index >= SeriesCount())
    throw Exception("List index out of bounds (" + std::to_string(index) + ").");
  return series_[static_cast<size_t>(index)];
}

ChartData::Series& ChartData::Mutable(int index) { return const_cast<Series&>(At(index)); }

void ChartData::Changed(int index) {
  if (OnChange) OnChange(index);
}

void ChartData::Clear(int index) {
  Mutable(index).Points.clear();
  Changed(index);
}

int ChartData::AddXY(int index, double x, double y, const std::string& label, uint32_t colour) {
  Series& s = Mutable(index);
  if (s.SeriesKind == Kind::Pie) return AddPie(index, y, label, colour);
  s.Points.push_back({x, y, label, colour});
  Changed(index);
  return static_cast<int>(s.Points.size()) - 1;
}

int ChartData::AddPie(int index, double value, const std::string& label, uint32_t colour) {
  Series& s = Mutable(index);
  // Descending values: a new slice goes after every slice that is not smaller.
  auto at = std::find_if(s.Points.begin(), s.Points.end(), [value](const Point& p) { return p.Y < value; });
  const auto pos = s.Points.insert(at, Point{static_cast<double>(at - s.Points.begin()), value, label, colour});
  for (size_t i = 0; i < s.Points.size(); ++i) s.Points[i].X = static_cast<double>(i);
  Changed(index);
  return static_cast<int>(pos - s.Points.begin());
}

void ChartData::Delete(int index, int point) {
  Series& s = Mutable(index);
  if (point < 0 || point >= static_cast<int>(s.Points.size()))
    throw Exception("List index out of bounds (" + std::to_string(point) + ").");
  s.Points.erase(s.Points.begin() + point);
  Changed(index);
}

void ChartData::SetTitle(int index, const std::string& title) {
  Mutable(index).Title = title;
  Changed(index);
}

void ChartData::SetShowInLegend(int index, bool show) {
  Mutable(index).ShowInLegend = show;
  Changed(index);
}

// The contents of one chart, without any drawing: series by index, each a kind (bar,
// fast line, line, pie), a title, whether it shows in the legend, a colour and its
// points. A point has X, Y (the value of a pie slice), a label and a colour; the value
// clTeeColor means "the series' own colour". Pie slices are kept in descending order
// of value, as a pie with descending values orders them. Every change is reported to
// the observer, which draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ChartData {
 public:
  enum class Kind { Bar, FastLine, Line, Pie };
  static constexpr uint32_t clTeeColor = 0x20000000;  // draw in the series' colour

  struct Point {
    double X = 0;
    double Y = 0;
    std::string Label;
    uint32_t Colour = clTeeColor;
  };
  struct Series {
    Kind SeriesKind = Kind::Line;
    std::string Name;   // the component name, for the reader
    std::string Title;
    bool ShowInLegend = true;
    uint32_t Colour = 0;  // 0x00BBGGRR
    std::vector<Point> Points;
  };

  // Adds a series and returns its index; colour 0xFFFFFFFF takes the next palette colour
  // that no series of this chart uses yet (when all are used, the least used, in
  // palette order).
  int AddSeries(Kind kind, const std::string& name = {}, uint32_t colour = 0xFFFFFFFF);
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  const Series& At(int index) const;

  // Empties the series (Exception for an index out of range, as for every call).
  void Clear(int index);
  // Adds a point at the end; a pie series places it by its value, largest first.
  int AddXY(int index, double x, double y, const std::string& label = {}, uint32_t colour = clTeeColor);
  int AddPie(int index, double value, const std::string& label = {}, uint32_t colour = clTeeColor);
  // Removes point j of the series.
  void Delete(int index, int point);
  int Count(int index) const { return static_cast<int>(At(index).Points.size()); }

  void SetTitle(int index, const std::string& title);
  void SetShowInLegend(int index, bool show);

  // Called with the series index after every change of that series.
  std::function<void(int)> OnChange;

  // The palette that new series take their colours from, in order (0x00BBGGRR).
  static uint32_t PaletteColour(int n);
  static constexpr int PaletteSize = 14;

 private:
  uint32_t NextFreeColour() const;
  Series& Mutable(int index);
  void Changed(int index);
  std::vector<Series> series_;
};

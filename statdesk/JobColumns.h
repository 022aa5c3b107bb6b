// The 49 columns of the job tables "PrintedDocuments" and "BlockedDocuments", in table
// order, as the two job grids show them: field name, title in the printed grid, title
// in the blocked grid (empty where that grid shows none), whether the column is shown
// when the window is made, the column-chooser item that controls it, and alignments.
// Also the 27 chooser items and the map from item to column. Plain data, no widgets.
#pragma once

#include <array>
#include <string>
#include <string_view>

enum class ColumnAlignment { Left, Center };

struct JobColumn {
  int Index;                  // 0..48, position in the table and in both grids
  const char* Field;          // field name the grid column is bound to
  const char* PrintedTitle;   // title in the printed grid; "" = no title
  const char* BlockedTitle;   // title in the blocked grid; "" = no title
  bool ShownAtCreation;       // the same in both grids
  int ChooserItem;            // chooser item that controls it, -1 = none
  ColumnAlignment CellAlignment;
  ColumnAlignment TitleAlignment;
  bool NavyTitle;             // navy title text; false = the grid's title colour
};

class JobColumns {
 public:
  static constexpr int ColumnCount = 49;
  static constexpr int ChooserItemCount = 27;
  // The item that acts on the blocked grid alone, and its column.
  static constexpr int BlockedOnlyItem = 26;
  static constexpr int BlockedReasonColumn = 43;
  static constexpr int CostColumn = 48;

  static const std::array<JobColumn, ColumnCount>& All();
  static const JobColumn& At(int column);
  // Column index of a field name (exact, case-insensitive), -1 when there is none.
  static int IndexOfField(std::string_view field);
  // Title of a column in one grid (blocked = false: the printed grid).
  static const char* Title(int column, bool blocked);

  // Chooser item texts, in item order.
  static const std::array<const char*, ChooserItemCount>& ChooserItems();
  // The grid column that item k controls (items 0..25 both grids, 26 the blocked grid).
  static int ColumnOfItem(int item);
  // Whether item k acts on the printed grid too (false only for item 26).
  static bool ItemActsOnPrinted(int item);

  // Width of a column from its title: 9 pixels per character plus 20.
  static int WidthForTitle(const std::string& title);
};

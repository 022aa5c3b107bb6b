// The job-table columns: the chooser items and their map, the fixed columns.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "JobColumns.h"

namespace {

// Walks every chooser item and checks five things. The item's column must carry the item's text as
// its printed title, point back to that item, and start shown. No other item may reach it, and it
// must lie right of the previous item's column, so the map is one-to-one and increasing.
TEST(JobColumns, ChooserItemsAreTheTitlesOfTheColumnsTheyControl) {
  std::set<int> mapped;
  for (int k = 0; k < JobColumns::ChooserItemCount; ++k) {
    SCOPED_TRACE(k);
    const int column = JobColumns::ColumnOfItem(k);
    EXPECT_EQ(std::string(JobColumns::ChooserItems()[k]), JobColumns::At(column).PrintedTitle);
    EXPECT_EQ(JobColumns::At(column).ChooserItem, k);
    EXPECT_TRUE(JobColumns::At(column).ShownAtCreation);
    EXPECT_TRUE(mapped.insert(column).second) << "each column has one item";
    if (k > 0) {
      EXPECT_GT(column, JobColumns::ColumnOfItem(k - 1)) << "items in column order";
    }
  }
  // Every column that names an item is reached by that item.
  for (const JobColumn& c : JobColumns::All()) {
    // A chooser item of -1 marks a column that no item controls; every other column must map back
    // to itself.
    if (c.ChooserItem >= 0) {
      EXPECT_EQ(JobColumns::ColumnOfItem(c.ChooserItem), c.Index);
    }
  }
}

TEST(JobColumns, MapEdges) {
  // Pairs where the map jumps: item 11 reaches column 12, skipping column 11, and item 12 reaches
  // column 19.
  const std::pair<int, int> edges[] = {{0, 0},   {10, 10}, {11, 12}, {12, 19}, {13, 26},
                                       {22, 35}, {23, 37}, {24, 40}, {25, 41}, {26, 43}};
  for (auto [item, column] : edges) {
    EXPECT_EQ(JobColumns::ColumnOfItem(item), column) << item;
  }
  // Only the last item, 26, acts on something other than the printed columns.
  EXPECT_FALSE(JobColumns::ItemActsOnPrinted(26));
  for (int k = 0; k < 26; ++k) {
    EXPECT_TRUE(JobColumns::ItemActsOnPrinted(k));
  }
  // Items outside 0 to 26 throw instead of returning a column.
  EXPECT_THROW(JobColumns::ColumnOfItem(27), std::out_of_range);
  EXPECT_THROW(JobColumns::ColumnOfItem(-1), std::out_of_range);
}

TEST(JobColumns, HiddenColumnsAndColumnsWithoutTitle) {
  int hidden = 0;
  for (const JobColumn& c : JobColumns::All()) {
    SCOPED_TRACE(c.Field);
    if (!c.ShownAtCreation) {
      ++hidden;
      EXPECT_EQ(c.ChooserItem, -1) << "no control shows a hidden column";
    }
    if (std::string(c.PrintedTitle).empty() || std::string(c.BlockedTitle).empty()) {
      EXPECT_FALSE(c.ShownAtCreation) << "columns without a title are hidden";
    }
  }
  // The 21 hidden columns are counted here, and none of them has a chooser item.
  EXPECT_EQ(hidden, 21);
  // Shown and in no item: "Costs" (always shown).
  EXPECT_EQ(JobColumns::At(JobColumns::CostColumn).ChooserItem, -1);
  EXPECT_TRUE(JobColumns::At(JobColumns::CostColumn).ShownAtCreation);
  // The second argument picks one of a column's two titles; column 23 lacks one of them, so it
  // must start hidden.
  EXPECT_STREQ(JobColumns::Title(23, true), "");
  EXPECT_STREQ(JobColumns::Title(23, false), "Spec Version");
  EXPECT_STREQ(JobColumns::Title(14, false), "");
}

TEST(JobColumns, AlignmentsAndTitleStyle) {
  for (const JobColumn& c : JobColumns::All()) {
    SCOPED_TRACE(c.Field);
    const std::string f = c.Field;
    // Only pDocument and pPrinterName align their cells left, and only Cost left-aligns its title
    // and lacks a navy title.
    EXPECT_EQ(c.CellAlignment == ColumnAlignment::Left, f == "pDocument" || f == "pPrinterName");
    EXPECT_EQ(c.TitleAlignment == ColumnAlignment::Left, f == "Cost");
    EXPECT_EQ(c.NavyTitle, f != "Cost");
  }
}

TEST(JobColumns, FieldsAreFoundByNameIgnoringCase) {
  // Case is ignored, so "pusername" finds 1, but the whole name must match: "Costs" and "" give
  // -1.
  EXPECT_EQ(JobColumns::IndexOfField("Submitted"), 0);
  EXPECT_EQ(JobColumns::IndexOfField("pusername"), 1);
  EXPECT_EQ(JobColumns::IndexOfField("dmColor"), 33);
  EXPECT_EQ(JobColumns::IndexOfField("Cost"), 48);
  EXPECT_EQ(JobColumns::IndexOfField("Costs"), -1);
  EXPECT_EQ(JobColumns::IndexOfField(""), -1);
}

TEST(JobColumns, WidthFromTitle) {
  // The width follows the title's text; an empty title still gets 20.
  EXPECT_EQ(JobColumns::WidthForTitle("Job Submitted"), 137);
  EXPECT_EQ(JobColumns::WidthForTitle("Nup"), 47);
  EXPECT_EQ(JobColumns::WidthForTitle(""), 20);
}

}  // namespace

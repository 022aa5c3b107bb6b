/*
 * Tests two things. The first is the single shared data module: CreateDataModule registers it in
 * frmDataModule and returns the same instance on every call, it holds a connection and three
 * read-only, inactive queries, and DestroyDataModule clears the global again. The second is the
 * gauge: how it clamps its maximum and progress, its whole-percent text, and that it paints the
 * filled and empty parts differently.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TCGauge.h"
#include "TfrmDataModule.h"

namespace {

TEST(DataModule, ExistsAfterCreationWithItsFourComponents) {
  DestroyDataModule();
  EXPECT_EQ(frmDataModule, nullptr);
  TfrmDataModule* dm = CreateDataModule();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(frmDataModule, dm);
  // A second CreateDataModule must hand back the existing module, not build another one.
  EXPECT_EQ(CreateDataModule(), dm) << "one instance";
  ASSERT_NE(dm->MainADOConnection, nullptr);
  for (TADOQuery* q : {dm->PrintedADOQuery, dm->BlockedADOQuery, dm->TotalsADOQuery}) {
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->LockType(), ltReadOnly);
    EXPECT_FALSE(q->Active());
  }
  dm->MainADOConnection->SetLoginPrompt(false);
  EXPECT_FALSE(dm->MainADOConnection->LoginPrompt());
  EXPECT_EQ(dm->MainADOConnection->Mode(), cmRead);
  DestroyDataModule();
  EXPECT_EQ(frmDataModule, nullptr);
}

TEST(Gauge, ShowsTheWholePercentageWithinItsRange) {
  TCGauge g;
  struct Step {
    int max;  // -1: leave
    int progress;
    int expectedMax;
    int expectedProgress;
    const char* text;
  };
  // The text is progress times 100 divided by the maximum, truncated: 199 of 200 gives 99% and 1
  // of 3 gives 33%. The last row needs 1999999999 of 2000000000 to show 99%, although 1999999999 ×
  // 100 lies beyond the int range.
  const Step steps[] = {
      {200, 50, 200, 50, "25%"},  {200, 199, 200, 199, "99%"},  {3, 1, 3, 1, "33%"},
      {0, 0, 3, 0, "0%"},         // a maximum of 0 is ignored
      {-1, 7, 3, 3, "100%"},      // held at the maximum
      {-1, -4, 3, 0, "0%"},       // and at 0
      {10, -1, 10, 0, "0%"},
      {2000000000, 1999999999, 2000000000, 1999999999, "99%"},
  };
  for (const auto& s : steps) {
    if (s.max != -1) g.SetMaxValue(s.max);
    if (s.progress != -1) g.SetProgress(s.progress);
    EXPECT_EQ(g.MaxValue(), s.expectedMax);
    EXPECT_EQ(g.Progress(), s.expectedProgress);
    EXPECT_EQ(g.Text().toStdString(), s.text);
  }
  g.SetMaxValue(4);
  g.SetProgress(2);
  g.resize(120, 20);
  QImage img(g.size(), QImage::Format_ARGB32);
  g.render(&img);
  // At 2 of 4 the pixel at x 10 lies in the filled half of the 120-pixel width and the one at x
  // 110 in the empty half.
  EXPECT_NE(img.pixel(10, 10), img.pixel(110, 10)) << "the filled half differs from the empty one";
}

}  // namespace

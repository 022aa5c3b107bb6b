// The collapsible bar: collapsed height, opening, item clicks by mouse and the
// enter and leave reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "TJvXPBar.h"

namespace {

// A 400x300 page holds a bar whose collapsed strip is 191x35, with three items. The page is the Qt
// parent and deletes the bar.
struct Bar {
  QWidget page;
  TJvXPBar* bar;
  Bar() {
    page.resize(400, 300);
    bar = new TJvXPBar(&page);
    bar->setGeometry(2, -4, 191, 35);
    bar->SetCaption("View Mode");
    bar->AddItem("General Statistics");
    bar->AddItem("Printers Usage");
    bar->AddItem("Jobs Distribution");
    page.show();
  }
};

TEST(XPBar, CollapsedShowsOnlyTheCaptionStripAndOpensOverThePage) {
  Bar b;
  EXPECT_TRUE(b.bar->Collapsed());
  EXPECT_EQ(b.bar->height(), 35);
  QSignalSpy changed(b.bar, &TJvXPBar::CollapsedChanged);
  b.bar->SetCollapsed(false);
  EXPECT_FALSE(b.bar->Collapsed());
  // Opening must grow beyond the caption strip plus at least 18 pixels per item: 35 + 3 * 18 = 89.
  EXPECT_GT(b.bar->height(), 35 + 3 * 18);
  // Each item rectangle must lie inside the opened bar, so no item is clipped.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.bar->rect().contains(b.bar->ItemRect(i))) << i;
  b.bar->SetCollapsed(true);
  EXPECT_EQ(b.bar->height(), 35);
  // One CollapsedChanged for opening and one for closing.
  EXPECT_EQ(changed.count(), 2);
  // The width stays fixed; only the height changes with the collapsed state.
  EXPECT_EQ(b.bar->width(), 191);
}

TEST(XPBar, ClickOnAnOpenItemReportsItsIndex) {
  Bar b;
  QSignalSpy clicked(b.bar, &TJvXPBar::ItemClicked);
  // Collapsed: the items are not there to click.
  QTest::mouseClick(b.bar, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(clicked.count(), 0);
  b.bar->SetCollapsed(false);
  // Clicking out of order shows that the index comes from the clicked position, not from the order
  // of clicks.
  for (int i : {2, 0, 1}) QTest::mouseClick(b.bar, Qt::LeftButton, {}, b.bar->ItemRect(i).center());
  ASSERT_EQ(clicked.count(), 3);
  EXPECT_EQ(clicked[0][0].toInt(), 2);
  EXPECT_EQ(clicked[1][0].toInt(), 0);
  EXPECT_EQ(clicked[2][0].toInt(), 1);
  // The caption strip is no item.
  QTest::mouseClick(b.bar, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_EQ(clicked.count(), 3);
}

TEST(XPBar, EnterAndLeaveAreReported) {
  Bar b;
  QSignalSpy entered(b.bar, &TJvXPBar::MouseEnter);
  QSignalSpy left(b.bar, &TJvXPBar::MouseLeave);
  // Local, scene and global positions are all (10, 10). The events are sent directly, so no real
  // pointer is needed.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(b.bar, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b.bar, &leave);
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(left.count(), 1);
}

}  // namespace

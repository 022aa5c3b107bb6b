// Printers from CUPS: without a scheduler there are none, and that is not an error.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <cstdlib>

#include "CPrinter.h"

TEST(CPrinterTest, NoSchedulerMeansNoPrinters) {
  // Port 9 on loopback: nothing listens there.
  cupsSetServer("127.0.0.1:9");
  CPrinter printers;
  EXPECT_EQ(printers.Count, 0);
  EXPECT_TRUE(printers.Printers.empty());
  printers.GetConnectedPrinters();
  EXPECT_EQ(printers.Count, 0);
  cupsSetServer(nullptr);
}

TEST(CPrinterTest, CountFollowsTheList) {
  CPrinter printers;
  EXPECT_EQ(printers.Count, static_cast<int>(printers.Printers.size()));
  for (const PrinterRecord& p : printers.Printers) {
    EXPECT_FALSE(p.Name.empty());
    EXPECT_LE(p.Available, 1);
    EXPECT_LE(p.ColorPrinter, 1);
    EXPECT_EQ(p.EMFPrinter, 0);
  }
  printers.Clear();
  EXPECT_EQ(printers.Count, 0);
}

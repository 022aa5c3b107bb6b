// The real window with a month of 60 printers and 500 users loaded through the connect
// button from the accounting server on 127.0.0.1, the calendar on the given day.
#pragma once

#include <cstdint>

#include "AccountingServer.h"  // the fixture destroys its server
#include "ConsoleHarness.h"
#include "SystemTime.h"

class BigMonthTest : public MainWindowTest {
 protected:
  void LoadBigMonth(const SYSTEMTIME& day, int64_t jobs);
};

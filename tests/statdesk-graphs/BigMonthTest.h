// The real window with a month of 60 printers and 500 users loaded through the connect
// button from the accounting server on 127.0.0.1, the calendar on the given day;
// more jobs may be written into the month file before it is served.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AccountingServer.h"  // the fixture destroys its server
#include "ConsoleHarness.h"
#include "SystemTime.h"

class BigMonthTest : public MainWindowTest {
 protected:
  void LoadBigMonth(const SYSTEMTIME& day, int64_t jobs, const std::function<void(const std::string&)>& more = {});
  // A printer name of 200 characters, Cyrillic and CJK among them.
  static std::string LongPrinterName();
  // Jobs of that printer on the day, written into the month file.
  static void AddLongNamedPrinter(const std::string& path, const SYSTEMTIME& day, int jobs);
};

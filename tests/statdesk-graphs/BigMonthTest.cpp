#include "BigMonthTest.h"

#include "DemoMonthGenerator.h"
#include "TStatdeskMainForm.h"

void BigMonthTest::LoadBigMonth(const SYSTEMTIME& day, int64_t jobs) {
  DemoMonthOptions options;
  options.year = day.wYear;
  options.month = day.wMonth;
  options.jobs = jobs;
  options.users = 500;
  options.printers = 60;
  DemoMonthGenerator::Write(options, MonthPath(day.wYear, day.wMonth));
  StartServer();
  OpenForm();
  form_->SetCalendarDate(day);
  Connect();
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
}

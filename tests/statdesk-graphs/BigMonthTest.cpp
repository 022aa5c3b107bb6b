/*
 * Builds the big-month fixture: a generated month of 500 users and 60 printers is written,
 * optionally extended through the callback, then served and loaded by connecting with the calendar
 * on the given day.
 */
#include "BigMonthTest.h"

#include <QString>

#include <cstdio>

#include "DemoMonthGenerator.h"
#include "MonthFile.h"
#include "TStatdeskMainForm.h"

void BigMonthTest::LoadBigMonth(const SYSTEMTIME& day, int64_t jobs, const std::function<void(const std::string&)>& more) {
  DemoMonthOptions options;
  options.year = day.wYear;
  options.month = day.wMonth;
  options.jobs = jobs;
  options.users = 500;
  options.printers = 60;
  const std::string path = MonthPath(day.wYear, day.wMonth);
  DemoMonthGenerator::Write(options, path);
  if (more) more(path);
  StartServer();
  OpenForm();
  form_->SetCalendarDate(day);
  Connect();
  // The streamed message reads front() only when the assertion fails, so Seen has an entry then.
  ASSERT_TRUE(boxes_->Seen.empty()) << boxes_->Seen.front().Message;
}

std::string BigMonthTest::LongPrinterName() {
  std::string name = "Принтер отдела 打印机 ";
  while (name.size() < 400) name += "HP LaserJet Enterprise Flow MFP M880 ";
  // left(200) counts UTF-16 units, so the name keeps 200 characters and no Cyrillic or CJK letter
  // is split.
  return QString::fromStdString(name).left(200).toStdString();
}

void BigMonthTest::AddLongNamedPrinter(const std::string& path, const SYSTEMTIME& day, int jobs) {
  // Seed 9 gives the same jobs on each run; only their printer and time are replaced.
  std::vector<TestJob> added = monthfile::MixedJobs(day.wYear, day.wMonth, jobs, 9);
  char submitted[32];
  std::snprintf(submitted, sizeof submitted, "%04d-%02d-%02d 10:00:00", day.wYear, day.wMonth, day.wDay);
  for (TestJob& job : added) {
    job.Printer = LongPrinterName();
    job.Submitted = submitted;
  }
  monthfile::AddJobs(path, "PrintedDocuments", added);
}

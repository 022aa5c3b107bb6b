// The "Jobs Distribution" page's fill against the counting it shows, in one process
// run, interleaved (counting, fill, counting, fill, ...), with min/min and
// median/median of the rounds:
//
//   fill       the view-mode bar's "Jobs Distribution" click on the console's main
//              window (offscreen), from the click to the page painted with both pies:
//              the name lists read again, one count per printer and per user, the
//              pies, their legends and marks built and drawn
//   counting   the same two per-name counts alone: one count per printer and one per
//              user of the calendar's day, through the same database utilities
//
// Goals: the fill at most 0.3 s, and at most 2 x the counting. Beside them, the fill's
// first step alone (the month's name lists read again from the copy, a pass over the
// whole month's printed jobs) and the rest of the fill (the fill less that step's
// median): the pies, their legends and marks, and the paint.
// The month has 200,000 printed and 1,000 blocked jobs of 500 users on 60 printers,
// served by the accounting server on 127.0.0.1 and loaded through the connect button.
// Everything lives in a private folder made at start and removed at the end.
//
//   build/bin/graphs_bench [--rounds N] [--jobs N] [--each-round]
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AccountingServer.h"
#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "StatdeskGlobals.h"
#include "TChart.h"
#include "TStatdeskMainForm.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsers = 500;
constexpr int kPrinters = 60;

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// A folder of the user's own (the runtime folder, else the cache folder), never a
// shared temporary folder.
std::string PrivateFolder() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  const char* home = std::getenv("HOME");
  const std::string root = base && *base ? base : std::string(home ? home : ".") + "/.cache";
  mkdir(root.c_str(), 0700);
  std::string name = root + "/graphs-bench-XXXXXX";
  if (!mkdtemp(name.data())) throw Exception("cannot make a folder in " + root);
  return name;
}

// The calendar's day: the pies count it, the counting does the same.
int64_t CountPerName(const SYSTEMTIME& day) {
  int64_t total = 0;
  for (int i = 0; i < PrinterNamesList.Count; ++i)
    total += DBUtils->sdGetJobsByPrinterCount("PrintedDocuments", &day, PrinterNamesList.GetItem(i));
  for (int i = 0; i < UserNamesList.Count; ++i)
    total += DBUtils->sdGetJobsByUserCount("PrintedDocuments", &day, UserNamesList.GetItem(i));
  return total;
}

double FillOnce(TStatdeskMainForm* form) {
  form->JvXPBarModeItems0Click(nullptr);
  QApplication::processEvents();
  DistributionGraphsFilled = false;
  return Seconds([&] {
    form->JvXPBarModeItems2Click(nullptr);
    QApplication::processEvents();  // what the fill left for the event loop, drawn
  });
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int64_t jobs = 200000;
  bool eachRound = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--jobs" && i + 1 < argc) jobs = std::max<int64_t>(1000, std::atoll(argv[++i]));
    else if (a == "--each-round") eachRound = true;
    else {
      std::fprintf(stderr, "usage: graphs_bench [--rounds N] [--jobs N] [--each-round]\n");
      return 2;
    }
  }
  std::string dir;
  try {
    dir = PrivateFolder();
  } catch (const Exception& e) {
    std::fprintf(stderr, "graphs_bench: %s\n", e.Message().c_str());
    return 1;
  }
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "MOVRANI_REGISTRY_DIR"}) {
    const std::string d = dir + "/" + var;
    mkdir(d.c_str(), 0700);
    setenv(var, d.c_str(), 1);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  int rc = 0;
  try {
    AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
    AppEnv->ProgramFolder = dir;
    AppConfig = new CStandAloneConfig(AppEnv);
    const std::string months = dir + "/months";
    mkdir(months.c_str(), 0700);
    // An earlier month: every day is counted, none is "not yet come".
    SYSTEMTIME day;
    GetLocalTime(&day);
    day.wMonth = static_cast<uint16_t>(day.wMonth == 1 ? 12 : day.wMonth - 1);
    if (day.wMonth == 12) --day.wYear;
    day.wDay = 12;
    char name[64];
    std::snprintf(name, sizeof name, "Tallivex-%04d-%02d.db", day.wYear, day.wMonth);
    std::fprintf(stderr, "graphs_bench: generating the month ...\n");
    DemoMonthOptions o;
    o.year = day.wYear;
    o.month = day.wMonth;
    o.jobs = jobs;
    o.blocked = 1000;
    o.users = kUsers;
    o.printers = kPrinters;
    o.seed = 1;
    DemoMonthGenerator::Write(o, months + "/" + name);

    ServerOptions options;
    options.dataFolder = months;
    options.listenHost = "127.0.0.1";
    options.listenPort = 0;
    AccountingServer server(options);
    server.Start();
    CreateDataModule();
    frmMsgBox = new TfrmMsgBox(nullptr);
    auto* form = new TStatdeskMainForm(nullptr);
    StatdeskMainForm = form;
    form->show();
    QApplication::processEvents();
    form->SetCalendarDate(day);
    form->teServerToConnect->setText("127.0.0.1");
    form->teRemoteAccessPort->setText(QString::number(server.Port()));
    QTest::mouseClick(form->sbConnect, Qt::LeftButton);
    QApplication::processEvents();
    if (form->tpAllDocuments->text().toLongLong() != jobs) throw Exception("the connect road did not load the month");

    std::vector<double> fill, counting, lists;
    int64_t counted = 0;
    // One untimed round of both first.
    FillOnce(form);
    CountPerName(day);
    for (int r = 0; r < rounds; ++r) {
      counting.push_back(Seconds([&] { counted = CountPerName(day); }));
      lists.push_back(Seconds([&] { form->GraphData().RefreshNameLists(); }));
      fill.push_back(FillOnce(form));
      if (eachRound) std::fprintf(stderr, "  round %d: counting %.4f fill %.4f\n", r, counting.back(), fill.back());
    }
    if (counted <= 0 || !DistributionGraphsFilled || form->tchJobsByUser->Data().Count(0) != UserNamesList.Count)
      throw Exception("the page was not filled");

    std::printf("graphs_bench, %d rounds, interleaved; %lld jobs, %d users, %d printers\n\n", rounds,
                static_cast<long long>(jobs), UserNamesList.Count, PrinterNamesList.Count);
    std::printf("| figure | reference | min/min | median/median | goal | fill median (s) | reference median (s) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| \"Jobs Distribution\" fill (click to page painted) | the two per-name counts alone | %.3f | %.3f | "
                "<= 2 | %.3f | %.3f |\n",
                Min(fill) / Min(counting), Median(fill) / Median(counting), Median(fill), Median(counting));
    std::printf("| \"Jobs Distribution\" fill, seconds | - | - | - | <= 0.3 s | %.3f (min %.3f) | - |\n", Median(fill),
                Min(fill));
    std::printf("| its first step: the name lists read again | the two per-name counts alone | %.3f | %.3f | - | %.3f | "
                "%.3f |\n",
                Min(lists) / Min(counting), Median(lists) / Median(counting), Median(lists), Median(counting));
    std::printf("| the rest: pies, legends, marks, paint | the two per-name counts alone | %.3f | %.3f | - | %.3f | %.3f |\n",
                (Min(fill) - Median(lists)) / Min(counting), (Median(fill) - Median(lists)) / Median(counting),
                Median(fill) - Median(lists), Median(counting));
    delete form;
    StatdeskMainForm = nullptr;
    delete RemoteAccess;
    RemoteAccess = nullptr;
    delete frmMsgBox;
    frmMsgBox = nullptr;
    DestroyDataModule();
    server.Stop();
  } catch (const Exception& e) {
    std::fprintf(stderr, "graphs_bench: %s\n", e.Message().c_str());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}

// The console where the size of what it holds must not show in a user's wait:
//
//   QT_QPA_PLATFORM=offscreen build/bin/console_bench [google benchmark flags]
//
// - StoreRead/N: one read of a value (the console's server name) from a settings hive
//   of N keys (10, 5,000, 20,000), after the first read has parsed it; goal: the same
//   cost at every N within 2x. StoreFirstRead/N is the read that parses the file.
// - TypeAheadKey: one key of type-ahead in the printed-jobs grid over a month of
//   1,000,000 jobs, for a letter that no job owner's name begins with, so that the
//   whole bound of rows is read; goal: under 50 ms.
// Everything lives in a private folder made at start and removed at the end.
#include <benchmark/benchmark.h>

#include <sys/time.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchMonth.h"
#include "DemoMonthGenerator.h"
#include "JobColumns.h"
#include "RegistryStore.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDBGridModel.h"

namespace {

constexpr int kJobs = 1000000;
const char kKey[] = "Software\\Movrani\\Movra Tallivex Server";

std::string g_dir;
std::unique_ptr<TADOQuery> g_query;
std::unique_ptr<TDBGrid> g_grid;
QString g_missingLetter;

// A hive of `keys` keys, the console's own among them, in a folder of its own; its
// times set an hour back, as a file that was written at an earlier close.
std::string WriteHive(int keys) {
  const std::string folder = g_dir + "/registry-" + std::to_string(keys);
  std::filesystem::create_directories(folder);
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  text += std::string("[HKEY_CURRENT_USER\\") + kKey + "]\n\"ServerToConnect\"=\"accounting.example\"\n\n";
  for (int k = 1; k < keys; ++k)
    text += "[HKEY_CURRENT_USER\\Software\\Vendor " + std::to_string(k % 97) + "\\Product " + std::to_string(k) +
            "]\n\"Setting\"=\"value " + std::to_string(k) + "\"\n\"Count\"=dword:0000002a\n\n";
  const std::string file = folder + "/HKEY_CURRENT_USER.reg";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  timeval then[2];
  gettimeofday(&then[0], nullptr);
  then[0].tv_sec -= 3600;
  then[1] = then[0];
  utimes(file.c_str(), then);
  return folder;
}

void BM_StoreRead(benchmark::State& state) {
  const std::string folder = WriteHive(static_cast<int>(state.range(0)));
  setenv("MOVRANI_REGISTRY_DIR", folder.c_str(), 1);
  if (registry::GetString(registry::Hive::CurrentUser, kKey, "ServerToConnect") != "accounting.example")
    state.SkipWithError("the hive does not read back");
  for (auto _ : state)
    benchmark::DoNotOptimize(registry::GetString(registry::Hive::CurrentUser, kKey, "ServerToConnect"));
  state.counters["keys"] = static_cast<double>(state.range(0));
}

void BM_StoreFirstRead(benchmark::State& state) {
  const std::string folder = WriteHive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Another folder each time: the store has not seen the file yet.
    state.PauseTiming();
    const std::string copy = folder + "-" + std::to_string(state.iterations());
    std::filesystem::remove_all(copy);
    std::filesystem::copy(folder, copy);
    setenv("MOVRANI_REGISTRY_DIR", copy.c_str(), 1);
    state.ResumeTiming();
    benchmark::DoNotOptimize(registry::GetString(registry::Hive::CurrentUser, kKey, "ServerToConnect"));
  }
  state.counters["keys"] = static_cast<double>(state.range(0));
}

void BM_TypeAheadKey(benchmark::State& state) {
  const int ownerColumn = 1;
  g_grid->setCurrentIndex(g_grid->Model()->index(0, ownerColumn));
  for (auto _ : state) {
    g_grid->keyboardSearch(g_missingLetter);
    if (g_grid->currentIndex().row() != 0) state.SkipWithError("a job owner begins with the letter");
  }
  state.counters["rows"] = g_grid->RowCount();
  state.counters["rows_read"] = TDBGrid::TypeAheadRows;
}

}  // namespace

BENCHMARK(BM_StoreRead)->Arg(10)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreFirstRead)->Arg(10)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeAheadKey)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setKeyboardInputInterval(0);  // every key a search of its own

  g_dir = bench::MakePrivateFolder("console-bench");
  if (g_dir.empty()) return 1;

  const std::string month = g_dir + "/Month_2026_03.db";
  DemoMonthOptions o;
  o.year = 2026;
  o.month = 3;
  o.jobs = kJobs;
  o.blocked = 0;
  o.users = 500;
  o.printers = 60;
  DemoMonthGenerator::Write(o, month);
  g_missingLetter = QStringLiteral("~");
  for (const char* letter : {"q", "x", "z", "y"}) {
    bool used = false;
    for (const std::string& user : DemoMonthGenerator::UserNames(o.users, o.seed))
      used = used || QString::fromStdString(user).startsWith(QLatin1String(letter), Qt::CaseInsensitive);
    if (!used) {
      g_missingLetter = QLatin1String(letter);
      break;
    }
  }
  g_query = std::make_unique<TADOQuery>();
  g_grid = std::make_unique<TDBGrid>();
  bench::OpenJobGrid(month, *g_query, *g_grid);
  g_grid->resize(700, 400);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_grid.reset();
  g_query.reset();
  std::filesystem::remove_all(g_dir);
  return 0;
}

// The Excel export of the printed-jobs grid at 100,000 rows (a month generated into a
// private temporary folder at start), with every chooser column shown: 24 columns
// reach the workbook. Beside it the CSV export of the same grid and rows.
//
//   QT_QPA_PLATFORM=offscreen build/bin/excel_bench [google benchmark flags]
//
// Each case counts the wall time of the whole export: the sheet's fill and the saved
// file (the save prompt answered at once). Counters: rows, columns, the file's size
// in MB, and for the workbook fill_ms, the part before the save prompt (the sheet's
// fill, which writes the rows into the workbook), the rest being the workbook's
// finishing (libxlsxwriter compresses the sheet) and its move to the path.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMonth.h"
#include "CsvExport.h"
#include "DemoMonthGenerator.h"
#include "ExcelGridExport.h"
#include "ExportColumns.h"
#include "JobColumns.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TOpExcel.h"

namespace {

constexpr int kRows = 100000;
std::string g_dir;
std::unique_ptr<TADOQuery> g_query;
std::unique_ptr<TDBGrid> g_grid;

void Finish(benchmark::State& state, const std::string& path, size_t columns) {
  state.counters["rows"] = g_query->RecordCount();
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_ExcelExport(benchmark::State& state) {
  const std::string path = g_dir + "/printed.xlsx";
  size_t columns = 0;
  double fillSeconds = 0;
  for (auto _ : state) {
    ExcelGridExportJob job;
    job.Query = g_query.get();
    job.Grid = g_grid.get();
    job.KindText = "(Printed documents)";
    job.SoftwareName = "Movra Tallivex Trel";
    job.ShowError = [&state] { state.SkipWithError("the export failed"); };
    // Called while the columns that never reach a workbook are still off: the columns written.
    job.RestoreColumns = [&columns] {
      columns = 0;
      for (int c = 0; c < g_grid->ColumnCount(); ++c) columns += g_grid->ColumnVisible(c) ? 1 : 0;
    };
    // The prompt comes when the sheet is full: the time until then is the fill's.
    const auto start = std::chrono::steady_clock::now();
    job.PrepareExcel = [&](TOpExcel& excel) {
      excel.SaveAsPrompt = [&](const std::string&) {
        fillSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return path;
      };
    };
    std::vector<bool> visible;
    for (int c = 0; c < g_grid->ColumnCount(); ++c) visible.push_back(g_grid->ColumnVisible(c));
    ExcelGridExport::Run(job);
    for (int c = 0; c < g_grid->ColumnCount(); ++c) g_grid->SetColumnVisible(c, visible[static_cast<size_t>(c)]);
  }
  Finish(state, path, columns);
  state.counters["fill_ms"] = 1000 * fillSeconds / static_cast<double>(state.iterations());
}

void BM_CsvExport(benchmark::State& state) {
  const std::string path = g_dir + "/printed.csv";
  std::vector<ExportColumn> columns;
  for (auto _ : state) {
    columns = ExportColumns::VisibleOf(*g_grid);
    CsvExport::Write(path, columns, *g_query);
  }
  Finish(state, path, columns.size());
}

}  // namespace

BENCHMARK(BM_ExcelExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // the grid is a widget; locale and texts as in the console

  g_dir = bench::MakePrivateFolder("excel-bench");
  if (g_dir.empty()) return 1;
  const std::string month = g_dir + "/Month_2026_03.db";
  DemoMonthOptions o;
  o.year = 2026;
  o.month = 3;
  o.jobs = kRows;
  o.blocked = 0;
  DemoMonthGenerator::Write(o, month);

  g_query = std::make_unique<TADOQuery>();
  g_grid = std::make_unique<TDBGrid>();
  bench::OpenJobGrid(month, *g_query, *g_grid);
  // Every chooser item ticked, as the user may have it.
  for (int c = 0; c < g_grid->ColumnCount(); ++c) {
    const JobColumn& column = JobColumns::At(c);
    if (column.ChooserItem >= 0 && column.ChooserItem != JobColumns::BlockedOnlyItem)
      g_grid->SetColumnVisible(c, true);
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_grid.reset();
  g_query.reset();
  std::filesystem::remove_all(g_dir);
  return 0;
}

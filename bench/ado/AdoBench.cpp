// Month databases at full size: 1,000,000 printed and 100,000 blocked jobs of 500 users
// on 60 printers, generated into a private temporary folder at start.
//
//   build/bin/ado_bench [--keep] [google benchmark flags]
//
// For each case: the wall time, and the peak resident memory of the run (counter
// peak_MB, the process's high-water mark reset before the run; base_MB is what the
// process held before). The *Shell cases run the same statements with the sqlite3
// program on the same file as the reference (its peak memory from wait4). The
// per-user counts through the shell run 31 days x 10 users (one scan each) and give the
// time extrapolated to 500 users as a counter. --keep leaves the generated file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CDataBaseUtils.h"
#include "DemoMonthGenerator.h"
#include "TADOQuery.h"

namespace {

// Folder made by mkdtemp in main; the database and the shell's script both live in it, so it must
// be set before any benchmark runs.
std::string g_dir;
std::string g_file;
const char* kFileName = "Month_2026_03.db";
// The same counts go to the generator in main and to UserNames/PrinterNames here, so names drawn
// in the benchmarks exist in the file only while both agree and the seed stays 1.
constexpr int kUsers = 500;
constexpr int kPrinters = 60;

// Finds the first line that starts with key (rfind at 0 is a prefix test) and turns its kB figure
// into MB; atof skips the spaces and stops at " kB", so "VmHWM:   204800 kB" gives 200.0. Returns
// 0 when no line matches.
double StatusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  return 0;
}

// Writing 5 to clear_refs is the Linux request to reset the peak resident size, so a later VmHWM
// read covers only what follows.
void ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Built on each call from g_file, so it is only valid after main has set the path.
std::string Connection() { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + g_file + ";Mode=Read"; }

// Runs the sqlite3 program with the statements; returns its peak memory in MB.
double Shell(const std::string& statements) {
  // One script path is rewritten on every call; main unlinks it at the end.
  std::string script = g_dir + "/statements.sql";
  {
    std::ofstream out(script);
    // Discarding the rows keeps terminal output out of the measured time.
    out << ".output /dev/null\n" << statements;
  }
  pid_t pid = fork();
  // In the child, stdin becomes the script so sqlite3 reads the statements from it; if exec fails,
  // _exit(127) ends the child without running the parent's exit handlers.
  if (pid == 0) {
    int in = open(script.c_str(), O_RDONLY);
    dup2(in, 0);
    execlp("sqlite3", "sqlite3", "-batch", "-readonly", g_file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  // wait4 waits for this child alone and fills use with its usage; ru_maxrss is in kB on Linux,
  // hence the division to MB.
  wait4(pid, &status, 0, &use);
  // A failure is only reported; the peak is still returned.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "sqlite3 failed (%d)\n", status);
  return use.ru_maxrss / 1024.0;
}

// Called after the timed loop, so peak_MB spans every iteration since ResetPeak.
void Memory(benchmark::State& state, double base) {
  state.counters["base_MB"] = base;
  state.counters["peak_MB"] = StatusMB("VmHWM:");
}

const char* kPrinted = "SELECT * FROM PrintedDocuments ORDER BY Submitted ASC";
const char* kBlocked = "SELECT * FROM BlockedDocuments ORDER BY Submitted ASC";

// Two new queries per iteration, so the connection and open cost are timed each time; the counters
// keep the last iteration's row counts.
void BM_PageOpen(benchmark::State& state) {
  double base = StatusMB("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    TADOQuery printed, blocked;
    for (auto [q, sql] : {std::pair{&printed, kPrinted}, std::pair{&blocked, kBlocked}}) {
      q->SetConnectionString(Connection());
      q->SetLockType(ltReadOnly);
      q->SQL.Add(sql);
      q->Open();
      benchmark::DoNotOptimize(q->RecordCount());
      // With ascending order, Last lands on the latest submitted job, whose field is then read.
      q->Last();
      benchmark::DoNotOptimize(q->FieldByName("Submitted")->AsString());
    }
    state.counters["printed"] = printed.RecordCount();
    state.counters["blocked"] = blocked.RecordCount();
  }
  Memory(state, base);
}

// The same page with the user and printer filter, as the console binds it.
void BM_PageOpenFiltered(benchmark::State& state) {
  double base = StatusMB("VmRSS:");
  ResetPeak();
  // Seed 1 matches main's o.seed, so the fourth user name is one present in the file.
  std::string user = DemoMonthGenerator::UserNames(kUsers, 1)[3];
  // The first 8 characters plus % make a LIKE prefix match; a shorter name is taken whole.
  std::string printer = DemoMonthGenerator::PrinterNames(kPrinters, 1)[0].substr(0, 8) + "%";
  for (auto _ : state) {
    TADOQuery printed, blocked;
    for (auto [q, table] : {std::pair{&printed, "PrintedDocuments"}, std::pair{&blocked, "BlockedDocuments"}}) {
      q->SetConnectionString(Connection());
      q->SQL.Add(std::string("SELECT * FROM ") + table +
                 " WHERE (pUserName = ? AND pPrinterName LIKE ?) ORDER BY Submitted ASC");
      // Values bind by position, in the order of the ? marks in the statement.
      q->Parameters.Items(0)->SetValue(user);
      q->Parameters.Items(1)->SetValue(printer);
      q->Open();
      benchmark::DoNotOptimize(q->RecordCount());
      q->Last();
    }
    state.counters["printed"] = printed.RecordCount();
  }
  Memory(state, base);
}

void BM_PageOpenShell(benchmark::State& state) {
  double peak = 0;
  // Both statements run in one sqlite3 process; only the last iteration's peak is kept.
  for (auto _ : state) peak = Shell(std::string(kPrinted) + ";\n" + kBlocked + ";\n");
  state.counters["peak_MB"] = peak;
}

// A function-local static built on first call, so BM_Totals and BM_TotalsShell run the same six
// statements in the same order.
const std::vector<std::string>& TotalsStatements() {
  static const std::vector<std::string> s = {
      "SELECT DISTINCT pUserName FROM PrintedDocuments",
      "SELECT DISTINCT pPrinterName FROM PrintedDocuments",
      "SELECT * FROM PrintedDocuments",
      "SELECT Sum([TotalPages]*[dmCopies]) AS [s_tp], Sum(Cost) AS s_cost FROM PrintedDocuments",
      "SELECT * FROM PrintedDocuments WHERE (dmColor='COLOR')",
      "SELECT Sum(TotalPages*dmCopies) AS summa FROM PrintedDocuments WHERE (dmColor='COLOR')",
  };
  return s;
}

void BM_Totals(benchmark::State& state) {
  double base = StatusMB("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    TADOQuery q;
    q.SetConnectionString(Connection());
    CDynamicStringsArray users, printers;
    for (size_t i = 0; i < TotalsStatements().size(); ++i) {
      // One query object is reused, so it is closed and its text cleared before each statement.
      q.Close();
      q.SQL.Clear();
      q.SQL.Add(TotalsStatements()[i]);
      q.Open();
      // Statements 0 and 1 give name lists, 3 and 5 single sums read by alias, the rest whole row
      // sets.
      if (i < 2) {
        for (q.First(); !q.Eof(); q.Next()) (i == 0 ? users : printers).AddItem(q.Fields(0)->AsString());
      } else if (i == 3) {
        benchmark::DoNotOptimize(q.FieldByName("s_tp")->AsInteger());
        benchmark::DoNotOptimize(q.FieldByName("s_cost")->AsFloat());
      } else if (i == 5) {
        benchmark::DoNotOptimize(q.FieldByName("summa")->AsInteger());
      } else {
        benchmark::DoNotOptimize(q.RecordCount());
      }
    }
    q.Close();
    state.counters["users"] = users.Count;
    state.counters["printers"] = printers.Count;
  }
  Memory(state, base);
}

void BM_TotalsShell(benchmark::State& state) {
  std::string all;
  // All six statements are joined into one script for a single sqlite3 run.
  for (const auto& s : TotalsStatements()) all += s + ";\n";
  double peak = 0;
  for (auto _ : state) peak = Shell(all);
  state.counters["peak_MB"] = peak;
}

void BM_PerUserCounts(benchmark::State& state) {
  double base = StatusMB("VmRSS:");
  ResetPeak();
  std::vector<std::string> users = DemoMonthGenerator::UserNames(kUsers, 1);
  for (auto _ : state) {
    // a fresh utilities object each time: the index is built inside the measured run
    CDataBaseUtils utils(nullptr, nullptr);
    // These two fields point the utilities at the generated file.
    utils.DataFolder = g_dir;
    utils.CurrentDBFile = kFileName;
    SYSTEMTIME d;
    d.wYear = 2026;
    d.wMonth = 3;
    int64_t total = 0;
    // 31 days of March times 500 users: 15,500 count calls per iteration.
    for (int day = 1; day <= 31; ++day) {
      d.wDay = static_cast<uint16_t>(day);
      for (const auto& u : users) total += utils.sdGetJobsByUserCount("PrintedDocuments", &d, u);
    }
    state.counters["jobs_counted"] = static_cast<double>(total);
  }
  state.counters["calls"] = 31.0 * kUsers;
  Memory(state, base);
}

void BM_PerUserCountsShell(benchmark::State& state) {
  std::vector<std::string> users = DemoMonthGenerator::UserNames(kUsers, 1);
  const int sample = 10;
  std::string all;
  for (int day = 1; day <= 31; ++day)
    for (int i = 0; i < sample; ++i) {
      std::string name;
      // Doubling each single quote escapes it inside the SQL literal, e.g. O'Neil becomes O''Neil.
      for (char c : users[static_cast<size_t>(i)]) name += c == '\'' ? std::string("''") : std::string(1, c);
      char from[16], to[16];
      std::snprintf(from, sizeof from, "2026-03-%02d", day);
      // For day 31 the bound is "2026-03-32"; as a string compare it still sorts after every time
      // on the 31st, so each range is the half-open day.
      std::snprintf(to, sizeof to, "2026-03-%02d", day + 1);
      all += "SELECT count(*) FROM PrintedDocuments WHERE pUserName = '" + name + "' AND Submitted >= '" + from +
             "' AND Submitted < '" + to + "';\n";
    }
  double peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    // Timed by its own clock around Shell, which includes starting the sqlite3 process.
    auto t0 = std::chrono::steady_clock::now();
    peak = Shell(all);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["peak_MB"] = peak;
  state.counters["calls"] = 31.0 * sample;
  // 10 sampled users scaled to 500 is a factor of 50: 2 s measured gives 100 s.
  state.counters["extrapolated_s_500_users"] = seconds * kUsers / sample;
}

}  // namespace

// Fixed iteration counts keep runs short at this size; real time is reported because the shell
// cases do their work in a child process.
BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PageOpenFiltered)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PageOpenShell)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Totals)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TotalsShell)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PerUserCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PerUserCountsShell)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  bool keep = false;
  std::vector<char*> args;
  // --keep is dropped so only the remaining arguments reach Qt and the benchmark library.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0)
      keep = true;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  QCoreApplication app(n, args.data());  // locale and text conversions as in the console

  // A private folder (mode 0700) under the user's runtime or cache folder, never a shared one.
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR if set and non-empty, else $HOME/.cache, else ./.cache.
  std::string root = base && *base ? base : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.cache";
  // An error here, e.g. the folder already existing, is ignored; mkdtemp reports any real failure.
  mkdir(root.c_str(), 0700);
  std::string tmpl = root + "/ado-bench-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::perror("ado_bench: cannot make its folder");
    return 1;
  }
  g_dir = name.data();
  g_file = g_dir + "/" + kFileName;
  std::fprintf(stderr, "ado_bench: generating %s ...\n", g_file.c_str());
  auto t0 = std::chrono::steady_clock::now();
  DemoMonthOptions o;
  o.year = 2026;
  o.month = 3;
  o.jobs = 1000000;
  o.blocked = 100000;
  o.users = kUsers;
  o.printers = kPrinters;
  // Seed 1 is what the benchmarks pass to UserNames and PrinterNames.
  o.seed = 1;
  DemoMonthGenerator::Write(o, g_file);
  struct stat st {};
  // Used only for the size report; if stat fails, st stays zeroed and 0 MB is printed.
  stat(g_file.c_str(), &st);
  std::fprintf(stderr, "ado_bench: %.0f MB written in %.1f s\n", st.st_size / 1048576.0,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The file and script go first, since rmdir only removes an empty folder.
  if (!keep) {
    unlink(g_file.c_str());
    unlink((g_dir + "/statements.sql").c_str());
    rmdir(g_dir.c_str());
  } else {
    std::fprintf(stderr, "ado_bench: kept %s\n", g_file.c_str());
  }
  return 0;
}

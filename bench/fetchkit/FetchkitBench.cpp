// Download rate of a 256 MB month database over loopback through Fetchkit and the
// stand-in accounting server, beside the rate of copying the same file on the same
// disk. The file is made at start in a private folder inside the user's temporary
// folder and removed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "AccountingServer.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "TIdTCPClient.h"

namespace fs = std::filesystem;

namespace {

// 256 MiB, an exact multiple of the 1 MiB blocks that WriteRandomFile writes.
constexpr size_t kFileSize = 256u << 20;

// Members are destroyed in reverse order, so server goes before access and access before env.
struct Setup {
  std::unique_ptr<CEnv> env;
  std::unique_ptr<CRemoteAccess> access;
  std::unique_ptr<AccountingServer> server;
  std::string folder;  // the bench's own folder
  std::string source;  // the month file the server serves
};
// Points at main's Setup for the benchmarks' use; valid only while main runs them.
Setup* g = nullptr;

void WriteRandomFile(const std::string& path, size_t size) {
  // A fixed seed gives the same contents on every run.
  std::mt19937_64 gen(42);
  std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw Exception("can't create " + path);
  // Whole 1 MiB blocks only, so a size that is not a multiple of 1 MiB is rounded up.
  for (size_t done = 0; done < size; done += 1u << 20) {
    for (auto& v : block) v = gen();
    std::fwrite(block.data(), 1, 1u << 20, out);
  }
  if (std::fclose(out) != 0) throw Exception("can't write " + path);
}

// Copies in 1 MiB reads and writes until end of file or a short write; O_TRUNC lets each iteration
// overwrite the last copy.
void CopyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> buffer(1u << 20);
  ssize_t n;
  while ((n = read(in, buffer.data(), buffer.size())) > 0) {
    if (write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
  }
  close(in);
  close(out);
}

void BM_DownloadOverLoopback(benchmark::State& state) {
  SYSTEMTIME month;
  // December 2026 matches the served file Tallivex-2026-12.db.
  month.wYear = 2026;
  month.wMonth = 12;
  const std::string target = g->folder + "/download.1";
  for (auto _ : state) {
    // A new client each iteration, so connecting is part of the measured time.
    TIdTCPClient client;
    client.Host = "127.0.0.1";
    // The port the server actually bound, since listenPort 0 lets the system choose one.
    client.Port = g->server->Port();
    client.Connect();
    g->access->GetDBFile(&client, FETCHKIT_DB_FILE, target, kFileSize, month);
    client.Disconnect();
  }
  // Lets the library report bytes per second: iterations times 256 MiB over the total time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  fs::remove(target);
}

void BM_CopyOnTheSameDisk(benchmark::State& state) {
  const std::string target = g->folder + "/copy.1";
  for (auto _ : state) CopyFile(g->source, target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
  fs::remove(target);
}

BENCHMARK(BM_DownloadOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CopyOnTheSameDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Flags are parsed before setup, so unknown ones are handled before the file is written.
  benchmark::Initialize(&argc, argv);
  Setup setup;
  g = &setup;
  try {
    setup.env = std::make_unique<CEnv>("Movra Tallivex Server", true, nullptr);
    setup.access = std::make_unique<CRemoteAccess>(setup.env.get(), nullptr);
    std::string pattern = setup.env->TempFolder + "/fetchkit-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw Exception("can't create a folder in " + setup.env->TempFolder);
    setup.folder = name.data();
    fs::create_directory(setup.folder + "/data");
    setup.source = setup.folder + "/data/Tallivex-2026-12.db";
    WriteRandomFile(setup.source, kFileSize);

    ServerOptions options;
    options.dataFolder = setup.folder + "/data";
    // 0 asks the system for a free port; Port() reads it back.
    options.listenPort = 0;
    setup.server = std::make_unique<AccountingServer>(options);
    setup.server->Start();

    benchmark::RunSpecifiedBenchmarks();
  } catch (const Exception& e) {
    std::fprintf(stderr, "fetchkit_bench: %s\n", e.Message().c_str());
  }
  // Runs even after an exception; the error_code form of remove_all does not throw.
  if (setup.server) setup.server->Stop();
  if (!setup.folder.empty()) {
    std::error_code ec;
    fs::remove_all(setup.folder, ec);
  }
  benchmark::Shutdown();
  return 0;
}

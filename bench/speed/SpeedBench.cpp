// The figures where users wait, each as a ratio against a reference run in the same
// process run, interleaved (reference, project, reference, project, ...), as the
// minimum over the minimum and the median over the median of the rounds:
//
//   connect     connect click to the end of the statistics fill (the console's main
//               window offscreen, the month downloaded from the accounting server on
//               127.0.0.1) / the sqlite3 shell computing the six printed-job totals in
//               one scan of the served file
//   page        both job statements opened, counted, moved to last / the shell giving
//               the same result: the row ids of both tables in Submitted order
//   per-user    the per-user, per-day counts of a month's graph (31 days x 500 users,
//               index built inside) / one GROUP BY scan by the shell
//   import      an Access file (Jet 3, Jet 4, ACE) imported through the data layer /
//               mdb-export of every table of the same file
//   memory      resident memory of an open Jet 3 file (the largest table opened,
//               counted, moved to last), with its SQLite copy where that lives in
//               memory (tmpfs) / the file's size
//   download    downloading a 256 MB month over loopback / the coreutils cp of the
//               file on the same disk, and / curl fetching it from nginx (sendfile)
//               over loopback where nginx is installed (rates: higher is better), the
//               file's pages dropped from the page cache before every side; beside
//               them the same exchange with the stream received into /dev/null
//   export      the Excel export and the CSV export of a 100,000-row grid (every
//               chooser column shown) / the shell writing the same columns and rows
//               with sqlite3 -csv
//
// Every row runs one untimed round of both first.
// The month has 1,000,000 printed and 100,000 blocked jobs of 500 users on 60 printers;
// the Access files are the test fixtures grown by appending copies of their largest
// table's data pages (see AccessGrow.h). Everything lives in a private folder made at
// start in the user's cache folder, where the console keeps its copies, and removed at
// the end.
//
//   build/bin/speed_bench [--rounds N] [--rows connect,page,per-user,import,memory,download,export]
//                         [--fixtures DIR] [--keep] [--each-round]
#include <fcntl.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AccessGrow.h"
#include "AccountingServer.h"
#include "AdoDatabase.h"
#include "AdoRowIdRanges.h"
#include "CDataBaseUtils.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "CsvExport.h"
#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "ExcelGridExport.h"
#include "ExportColumns.h"
#include "JobColumns.h"
#include "StatdeskGlobals.h"
#include "TDBGrid.h"
#include "TADOQuery.h"
#include "TIdTCPClient.h"
#include "TOpExcel.h"
#include "TStatdeskMainForm.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsers = 500;
constexpr int kPrinters = 60;
constexpr size_t kDownloadSize = 256u << 20;

std::string g_dir;

double Seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double StatusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key));
  return 0;
}

// Runs a program with its output thrown away (or written to a file when given); stdin
// from a file when given.
void Run(const std::vector<std::string>& argv, const std::string& input = {}, const std::string& output = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    int out = output.empty() ? null : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(null, 2);
    if (!input.empty()) {
      int in = open(input.c_str(), O_RDONLY);
      dup2(in, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Exception(argv[0] + " failed (status " + std::to_string(status) + ")");
}

// The lines a program prints.
std::vector<std::string> Lines(const std::string& command) {
  std::vector<std::string> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (!s.empty()) out.push_back(s);
  }
  pclose(p);
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void Shell(const std::string& db, const std::string& statements) {
  const std::string script = g_dir + "/statements.sql";
  {
    std::ofstream out(script);
    out << statements;
  }
  Run({"sqlite3", "-batch", "-readonly", db}, script);
}

struct Row {
  std::string name;
  std::string reference;
  std::string goal;
  bool rate = false;  // ratio = reference / project (higher is better)
  std::vector<double> ref = {}, proj = {};
};

std::vector<Row> g_rows;
bool g_eachRound = false;  // --each-round: every round's two times on stderr

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratios of the best rounds (minimum over minimum) and of the middle rounds
// (median over median): one disturbed round on either side moves neither much.
void Print(const Row& r) {
  auto ratio = [&](double ref, double proj) { return r.rate ? ref / proj : proj / ref; };
  const double best = r.ref.empty() || r.proj.empty()
                          ? 0
                          : ratio(*std::min_element(r.ref.begin(), r.ref.end()),
                                  *std::min_element(r.proj.begin(), r.proj.end()));
  std::printf("| %s | %s | %.3f | %.3f | %s | %.3f | %.3f |\n", r.name.c_str(), r.reference.c_str(), best,
              ratio(Median(r.ref), Median(r.proj)), r.goal.c_str(), Median(r.proj), Median(r.ref));
  std::fflush(stdout);
}

// A row that cannot be measured here, and why.
void Skipped(const std::string& name, const std::string& reference, const std::string& why) {
  std::printf("| %s | %s | - | - | skipped: %s | | |\n", name.c_str(), reference.c_str(), why.c_str());
  std::fflush(stdout);
}

void Interleave(Row row, int rounds, const std::function<double()>& reference, const std::function<double()>& project) {
  // One round untimed first, so that no round pays for caches the other warmed.
  reference();
  project();
  for (int i = 0; i < rounds; ++i) {
    row.ref.push_back(reference());
    row.proj.push_back(project());
    if (g_eachRound) std::fprintf(stderr, "  round %d: reference %.4f project %.4f\n", i, row.ref.back(), row.proj.back());
  }
  Print(row);
  g_rows.push_back(std::move(row));
}

// ---------------------------------------------------------------------------------------

std::string Connection(const std::string& path) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read"; }

void OpenCountLast(TADOQuery& q, const std::string& path, const std::string& sql) {
  q.SetConnectionString(Connection(path));
  q.SetLockType(ltReadOnly);
  q.SQL.Add(sql);
  q.Open();
  if (q.RecordCount() < 0) throw Exception("no count");
  q.Last();
  (void)q.Fields(0)->AsString();
}

const char* kSixTotalsInOneScan =
    "SELECT count(DISTINCT pUserName), count(DISTINCT pPrinterName), count(*), Sum(TotalPages*dmCopies), Sum(Cost), "
    "count(CASE WHEN dmColor='COLOR' THEN 1 END), Sum(CASE WHEN dmColor='COLOR' THEN TotalPages*dmCopies END) "
    "FROM PrintedDocuments;\n";

void PageRow(const std::string& month, int rounds) {
  const char* printed = "SELECT * FROM PrintedDocuments ORDER BY Submitted ASC";
  const char* blocked = "SELECT * FROM BlockedDocuments ORDER BY Submitted ASC";
  // The same result as the project keeps: the row ids of both tables in Submitted order.
  const std::string ids = "SELECT rowid FROM PrintedDocuments ORDER BY Submitted;\n"
                          "SELECT rowid FROM BlockedDocuments ORDER BY Submitted;\n";
  Interleave({"page fill (both job statements opened, counted, moved to last)",
              "the shell listing the row ids of both tables in Submitted order", "<= 0.2"},
             rounds, [&] { return Seconds([&] { Shell(month, ids); }); },
             [&] {
               return Seconds([&] {
                 TADOQuery p, b;
                 OpenCountLast(p, month, printed);
                 OpenCountLast(b, month, blocked);
               });
             });
}

void PerUserRow(const std::string& month, const SYSTEMTIME& when, int rounds) {
  const std::vector<std::string> users = DemoMonthGenerator::UserNames(kUsers, 1);
  const fs::path path(month);
  Interleave({"per-user counts (31 days x 500 users, index built inside)", "one GROUP BY scan by the shell", "-"}, rounds,
             [&] {
               return Seconds([&] {
                 Shell(month,
                       "SELECT pUserName, substr(Submitted, 1, 10), count(*) FROM PrintedDocuments "
                       "GROUP BY pUserName, substr(Submitted, 1, 10);\n");
               });
             },
             [&] {
               return Seconds([&] {
                 CDataBaseUtils utils(nullptr, nullptr);
                 utils.DataFolder = path.parent_path().string();
                 utils.CurrentDBFile = path.filename().string();
                 SYSTEMTIME d = when;
                 int64_t total = 0;
                 for (int day = 1; day <= 31; ++day) {
                   d.wDay = static_cast<uint16_t>(day);
                   for (const auto& u : users) total += utils.sdGetJobsByUserCount("PrintedDocuments", &d, u);
                 }
                 if (total <= 0) throw Exception("no jobs counted");
               });
             });
}

struct Grown {
  std::string label, path;
  GrownAccessFile facts;
  std::vector<std::string> tables;
};

std::vector<Grown> GrowFixtures(const std::string& fixtures) {
  std::vector<Grown> out;
  struct Source {
    const char* label;
    const char* file;
    const char* table;
    int64_t rows;
  };
  for (const Source& s : {Source{"Jet 3", "nwind.mdb", "Orders", 150000}, Source{"Jet 4", "DateTestDatabase.mdb", "", 150000},
                          Source{"ACE", "ASampleDatabase.accdb", "", 150000}}) {
    Grown g;
    g.label = s.label;
    g.path = g_dir + "/grown-" + s.file;
    g.facts = GrowAccessFile(fixtures + "/" + s.file, g.path, s.table, s.rows);
    g.tables = Lines("mdb-tables -1 " + ShellQuote(g.path));
    // The grown table reads back whole, through libmdb and through the data layer.
    const auto exported = Lines("mdb-export " + ShellQuote(g.path) + " " + ShellQuote(g.facts.table) + " | wc -l");
    TADOQuery q;
    q.SetConnectionString(Connection(g.path));
    q.SQL.Add("SELECT count(*) AS n FROM [" + g.facts.table + "]");
    q.Open();
    std::fprintf(stderr, "speed_bench: %s grown to %.1f MB, %s %lld rows (mdb-export lines %s, imported %d)\n",
                 s.file, g.facts.bytes / 1048576.0, g.facts.table.c_str(), static_cast<long long>(g.facts.rows),
                 exported.empty() ? "?" : exported[0].c_str(), q.FieldByName("n")->AsInteger());
    out.push_back(std::move(g));
  }
  return out;
}

void ImportRows(const std::vector<Grown>& files, int rounds) {
  for (const Grown& g : files) {
    Interleave({"Access import, " + g.label + " (" + std::to_string(g.facts.rows) + " rows)",
                "mdb-export of every table", "<= 1.0"},
               rounds,
               [&] {
                 return Seconds([&] {
                   for (const auto& t : g.tables) Run({"mdb-export", g.path, t});
                 });
               },
               [&] { return Seconds([&] { AdoDatabase::OpenFile(g.path); }); });
  }
}

// Whether a folder lies on a file system kept in memory, whose files take RAM.
bool InMemory(const std::string& folder) {
  struct statfs fs {};
  return statfs(folder.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// In a fresh process of this program (no heap left over from earlier rows), so that the
// figure is the open file's alone: resident memory while the largest table is open,
// counted and moved to last, over the file's size. Prints: resident KB, peak KB,
// seconds to open, count and move to last, the KB of the SQLite copy, and 1 when that
// copy's folder (the private temporary folder, where the console puts it) is in memory.
int MemoryChild(const std::string& path, const std::string& table) {
  const double before = StatusKB("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
  TADOQuery q;
  const double seconds = Seconds([&] { OpenCountLast(q, path, "SELECT * FROM [" + table + "]"); });
  const double resident = StatusKB("VmRSS:") - before;
  const double peak = StatusKB("VmHWM:") - before;
  TADOQuery size;
  size.SetConnectionString(Connection(path));
  size.SQL.Add("SELECT page_count * page_size AS bytes FROM pragma_page_count(), pragma_page_size()");
  size.Open();
  std::printf("%f %f %f %f %d\n", resident, peak, seconds, size.FieldByName("bytes")->AsFloat() / 1024.0,
              InMemory(CEnv::PrivateTempFolder()) ? 1 : 0);
  return 0;
}

void MemoryRow(const Grown& jet3, int rounds) {
  const double fileKB = static_cast<double>(fs::file_size(jet3.path)) / 1024.0;
  Row row{"memory of an open Jet 3 file (" + std::to_string(jet3.facts.rows) + " rows)",
          "the file's size", "<= 1.2"};
  std::vector<double> peaks, queries, copies;
  bool copyInMemory = false;
  for (int i = 0; i < rounds; ++i) {
    const auto out = Lines(ShellQuote(fs::read_symlink("/proc/self/exe").string()) + " --memory-child " +
                           ShellQuote(jet3.path) + " " + ShellQuote(jet3.facts.table));
    double resident = 0, peak = 0, seconds = 0, copy = 0;
    int inMemory = 0;
    if (out.empty() ||
        std::sscanf(out.back().c_str(), "%lf %lf %lf %lf %d", &resident, &peak, &seconds, &copy, &inMemory) != 5)
      throw Exception("the memory measurement failed");
    // A copy on a memory file system takes RAM as much as the heap does.
    copyInMemory = inMemory != 0;
    row.ref.push_back(fileKB);
    row.proj.push_back(resident + (copyInMemory ? copy : 0));
    peaks.push_back(peak / fileKB);
    queries.push_back(seconds);
    copies.push_back(copy / fileKB);
  }
  Print(row);
  std::printf("|   (peak while opening: %.3f of the file; the SQLite copy, in an unlinked file of the private "
              "temporary folder %s: %.3f of the file%s; open, count and last: %.3f s) | | | | | | |\n",
              Median(peaks), copyInMemory ? "on a memory file system" : "on disk", Median(copies),
              copyInMemory ? ", counted above" : "", Median(queries));
  g_rows.push_back(row);
}

// ---------------------------------------------------------------------------------------
// The console's connect road.

struct Console {
  std::unique_ptr<AccountingServer> server;
  std::string dataDir;
};

double ConnectOnce(Console& c) {
  CreateDataModule();
  frmMsgBox = new TfrmMsgBox(nullptr);
  auto* form = new TStatdeskMainForm(nullptr);
  StatdeskMainForm = form;
  form->show();
  QApplication::processEvents();
  form->teServerToConnect->setText("127.0.0.1");
  form->teRemoteAccessPort->setText(QString::number(c.server->Port()));
  double s = Seconds([&] {
    QTest::mouseClick(form->sbConnect, Qt::LeftButton);
  });
  const int documents = form->tpAllDocuments->text().toInt();
  const int users = form->cbbFilterByUser->count();
  const std::string folder = RemoteAccess ? RemoteAccess->ClientTempFolder : std::string();
  delete form;
  StatdeskMainForm = nullptr;
  delete RemoteAccess;
  RemoteAccess = nullptr;
  delete frmMsgBox;
  frmMsgBox = nullptr;
  DestroyDataModule();
  if (!folder.empty()) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove(e.path(), ec);
  }
  if (documents != 1000000 || users < kUsers) throw Exception("the connect road did not fill the page");
  return s;
}

void ConnectRow(Console& c, const std::string& month, int rounds) {
  // The totals pass reads side by side on every processor there is: on 4 or more the
  // road is to take at most half the shell's scan, on fewer at most as long.
  Interleave({"connect click to the end of the statistics fill", "the shell computing the six totals in one scan",
              AdoRowIdRanges::Workers() >= 4 ? "<= 0.5" : "<= 1.0"},
             rounds, [&] { return Seconds([&] { Shell(month, kSixTotalsInOneScan); }); },
             [&] { return ConnectOnce(c); });
}

void WriteRandomFile(const std::string& path, size_t size) {
  std::mt19937_64 gen(42);
  std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
  std::ofstream out(path, std::ios::binary);
  for (size_t done = 0; done < size; done += 1u << 20) {
    for (auto& v : block) v = gen();
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
}

// Drops a file's pages from the page cache, so that the next side reads it from the
// disk and neither side finds it warmed by the other.
void DropFromCache(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// The path of a program on PATH (or in /usr/sbin), "" when it is not installed.
std::string Program(const std::string& name) {
  const auto found = Lines("command -v " + name + " 2>/dev/null || ls /usr/sbin/" + name + " 2>/dev/null");
  return found.empty() ? std::string() : found.front();
}

// nginx serving a folder on 127.0.0.1 with sendfile, in a folder of its own, for as long
// as this object lives: the second reference of the download.
class Nginx {
 public:
  ~Nginx() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // False, with the reason, when nginx is missing or does not come up within 5 s.
  bool Start(const std::string& root, std::string* why) {
    const std::string nginx = Program("nginx");
    if (nginx.empty()) return *why = "nginx is not installed", false;
    const std::string dir = g_dir + "/nginx";
    mkdir(dir.c_str(), 0700);
    port_ = FreePort();
    {
      std::ofstream conf(dir + "/nginx.conf");
      conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
           << "/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n  sendfile on;\n"
           << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
           << "  default_type application/octet-stream;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root "
           << root << ";\n  }\n}\n";
    }
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(nginx.c_str(), nginx.c_str(), "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), "-e",
            (dir + "/error.log").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 50; ++i) {
      if (Listening()) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      usleep(100000);
    }
    *why = "nginx did not start (see its error.log)";
    return false;
  }
  int Port() const { return port_; }

 private:
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }
  bool Listening() const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

void DownloadRow(Console& c, const std::string& source, int rounds) {
  SYSTEMTIME month;
  month.wYear = 2025;
  month.wMonth = 11;
  month.wDay = 1;
  CRemoteAccess access(AppEnv, nullptr);
  const std::string copy = g_dir + "/copy.1", download = g_dir + "/download.1";
  auto connectTo = [&](TIdTCPClient& client) {
    client.Host = "127.0.0.1";
    client.Port = c.server->Port();
    client.Connect();
  };
  // Each side starts with the file out of the page cache and leaves no copy behind.
  auto timed = [&](const std::string& output, const std::function<void()>& side) {
    DropFromCache(source);
    double s = Seconds(side);
    if (!output.empty()) {
      if (fs::file_size(output) != kDownloadSize) throw Exception("short copy of the month: " + output);
      fs::remove(output);
    }
    return s;
  };
  auto downloadOnce = [&] {
    return timed(download, [&] {
      TIdTCPClient client;
      connectTo(client);
      access.GetDBFile(&client, FETCHKIT_DB_FILE, download, kDownloadSize, month);
      client.Disconnect();
    });
  };
  Interleave({"download of a 256 MB month over loopback (rate)", "cp of the file on the same disk (coreutils)",
              ">= 0.8", true},
             rounds, [&] { return timed(copy, [&] { Run({"cp", source, copy}); }); }, downloadOnce);

  const std::string curlName = "the same download (rate)", curlReference = "curl from nginx (sendfile) over loopback";
  Nginx nginx;
  std::string why;
  if (Program("curl").empty()) {
    Skipped(curlName, curlReference, "curl is not installed");
  } else if (!nginx.Start(fs::path(source).parent_path().string(), &why)) {
    Skipped(curlName, curlReference, why);
  } else {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/" + fs::path(source).filename().string();
    Interleave({curlName, curlReference, ">= 2.0", true}, rounds,
               [&] { return timed(copy, [&] { Run({"curl", "-sSf", "-o", copy, url}); }); }, downloadOnce);
  }

  // What one loopback stream carries here at all: the same exchange with the file's
  // bytes received and dropped instead of written.
  Interleave({"download of the same month, against its stream received and dropped", "the stream into /dev/null",
              "-", true},
             rounds,
             [&] {
               return timed({}, [&] {
                 TIdTCPClient client;
                 connectTo(client);
                 MESSAGE_BLOCK block{};
                 block.RequestDate = month;
                 access.SendCommand(FETCHKIT_DB_FILE, &client, &block);
                 access.ReadMessageBlock(&client, &block);
                 int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
                 uint64_t done = 0;
                 client.ReadToFile(null, block.DBFileSize, done);
                 close(null);
                 client.Disconnect();
                 if (done != kDownloadSize) throw Exception("short stream");
               });
             },
             downloadOnce);
}

// The Excel and CSV exports of a grid of 100,000 printed jobs with every chooser column
// shown, against the shell writing the same columns and rows as CSV into a file.
void ExportRows(const std::string& month, int rounds) {
  TADOQuery query;
  query.SetConnectionString(Connection(month));
  query.SetLockType(ltReadOnly);
  query.SQL.Add("SELECT * FROM PrintedDocuments ORDER BY Submitted");
  query.Open();
  TDBGrid grid;
  grid.AddJobColumns(false);
  grid.SetDataSource(&query);
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    const JobColumn& column = JobColumns::At(c);
    if (column.ChooserItem >= 0 && column.ChooserItem != JobColumns::BlockedOnlyItem) grid.SetColumnVisible(c, true);
  }
  // The columns each export writes: the visible ones; the workbook leaves some out.
  std::string csvColumns, excelColumns;
  const auto& hidden = ExcelGridExport::HiddenColumns();
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (!grid.ColumnVisible(c)) continue;
    const std::string field = JobColumns::At(c).Field;
    csvColumns += (csvColumns.empty() ? "" : ", ") + field;
    if (std::find(hidden.begin(), hidden.end(), c) == hidden.end())
      excelColumns += (excelColumns.empty() ? "" : ", ") + field;
  }
  const std::string script = g_dir + "/export.sql", shellOut = g_dir + "/shell.csv";
  auto shell = [&](const std::string& columns) {
    return [&, columns] {
      std::ofstream(script) << "SELECT " << columns << " FROM PrintedDocuments ORDER BY Submitted;\n";
      double s = Seconds([&] { Run({"sqlite3", "-batch", "-readonly", "-csv", month}, script, shellOut); });
      fs::remove(shellOut);
      return s;
    };
  };
  const std::string rows = std::to_string(query.RecordCount());
  const std::string xlsx = g_dir + "/printed.xlsx", csv = g_dir + "/printed.csv";
  Interleave({"Excel export of " + rows + " rows", "sqlite3 -csv of the same columns and rows", "-"}, rounds,
             shell(excelColumns), [&] {
               std::vector<bool> visible;
               for (int c = 0; c < grid.ColumnCount(); ++c) visible.push_back(grid.ColumnVisible(c));
               ExcelGridExportJob job;
               job.Query = &query;
               job.Grid = &grid;
               job.KindText = "(Printed documents)";
               job.SoftwareName = "Movra Tallivex Trel";
               bool failed = false;
               job.ShowError = [&failed] { failed = true; };
               job.PrepareExcel = [&](TOpExcel& excel) { excel.SaveAsPrompt = [&](const std::string&) { return xlsx; }; };
               double s = Seconds([&] { ExcelGridExport::Run(job); });
               for (int c = 0; c < grid.ColumnCount(); ++c) grid.SetColumnVisible(c, visible[static_cast<size_t>(c)]);
               if (failed || !fs::exists(xlsx)) throw Exception("the Excel export failed");
               fs::remove(xlsx);
               return s;
             });
  Interleave({"CSV export of " + rows + " rows", "sqlite3 -csv of the same columns and rows", "-"}, rounds,
             shell(csvColumns), [&] {
               double s = Seconds([&] { CsvExport::Write(csv, ExportColumns::VisibleOf(grid), query); });
               fs::remove(csv);
               return s;
             });
}

// A private folder in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), where
// the console keeps its temporary folder and the downloaded copies: the bench's copies
// and the SQLite copies of Access files live on the same file system as the console's.
std::string PrivateFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string root =
      cache && *cache ? cache : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.cache";
  mkdir(root.c_str(), 0700);
  std::string tmpl = root + "/speed-bench-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw Exception("cannot make a folder in " + root);
  return name.data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0) {
    QCoreApplication app(argc, argv);
    try {
      return MemoryChild(argv[2], argv[3]);
    } catch (const Exception& e) {
      std::fprintf(stderr, "speed_bench: %s\n", e.Message().c_str());
      return 1;
    }
  }
  // Before the month is written with SQLite: the data layer's set-up, as in the console.
  AdoDatabase::ConfigureSqlite();
  int rounds = 5;
  bool keep = false;
  std::set<std::string> rows = {"connect", "page", "per-user", "import", "memory", "download", "export"};
  std::string fixtures = "../shared/fixtures/jet";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rows" && i + 1 < argc) {
      rows.clear();
      std::stringstream list(argv[++i]);
      for (std::string r; std::getline(list, r, ',');) rows.insert(r);
    } else if (a == "--fixtures" && i + 1 < argc) {
      fixtures = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--each-round") {
      g_eachRound = true;
    } else {
      std::fprintf(stderr, "usage: speed_bench [--rounds N] [--rows connect,page,per-user,import,memory,download,export] "
                           "[--fixtures DIR] [--keep] [--each-round]\n");
      return 2;
    }
  }
  try {
    g_dir = PrivateFolder();
  } catch (const Exception& e) {
    std::fprintf(stderr, "speed_bench: %s\n", e.Message().c_str());
    return 1;
  }
  // The console's settings, logs and copies stay inside the bench's folder.
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "MOVRANI_REGISTRY_DIR"}) {
    std::string d = g_dir + "/" + var;
    mkdir(d.c_str(), 0700);
    setenv(var, d.c_str(), 1);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  int rc = 0;
  Console console;
  try {
    AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
    AppEnv->ProgramFolder = g_dir;
    AppConfig = new CStandAloneConfig(AppEnv);
    console.dataDir = g_dir + "/months";
    mkdir(console.dataDir.c_str(), 0700);

    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "Tallivex-%04d-%02d.db", now.wYear, now.wMonth);
    const std::string month = console.dataDir + "/" + name;
    if (rows.count("connect") || rows.count("page") || rows.count("per-user")) {
      std::fprintf(stderr, "speed_bench: generating the month ...\n");
      DemoMonthOptions o;
      o.year = now.wYear;
      o.month = now.wMonth;
      o.jobs = 1000000;
      o.blocked = 100000;
      o.users = kUsers;
      o.printers = kPrinters;
      o.seed = 1;
      DemoMonthGenerator::Write(o, month);
    }
    std::printf("speed_bench, %d rounds, interleaved, %d processors; load average at start: %s\n\n", rounds,
                AdoRowIdRanges::Workers(), Lines("cut -d' ' -f1-3 /proc/loadavg").front().c_str());
    std::printf("| figure | reference | min/min ratio | median/median ratio | goal | project median (s; KB for memory) | "
                "reference median |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    if (rows.count("import") || rows.count("memory")) {
      std::vector<Grown> grown = GrowFixtures(fixtures);
      if (rows.count("import")) ImportRows(grown, rounds);
      if (rows.count("memory")) MemoryRow(grown.front(), rounds);
    }
    if (rows.count("page")) PageRow(month, rounds);
    if (rows.count("export")) {
      const std::string grid = g_dir + "/export-month.db";
      DemoMonthGenerator::Write({.year = 2026, .month = 3, .jobs = 100000, .blocked = 0, .seed = 2}, grid);
      ExportRows(grid, rounds);
    }
    if (rows.count("per-user")) PerUserRow(month, now, rounds);
    if (rows.count("connect") || rows.count("download")) {
      const std::string random = console.dataDir + "/Tallivex-2025-11.db";
      if (rows.count("download")) WriteRandomFile(random, kDownloadSize);
      ServerOptions options;
      options.dataFolder = console.dataDir;
      options.listenHost = "127.0.0.1";
      options.listenPort = 0;
      console.server = std::make_unique<AccountingServer>(options, 30000);
      console.server->Start();
      if (rows.count("connect")) ConnectRow(console, month, rounds);
      if (rows.count("download")) DownloadRow(console, random, rounds);
      console.server->Stop();
    }
    std::printf("\nload average at the end: %s\n", Lines("cut -d' ' -f1-3 /proc/loadavg").front().c_str());
  } catch (const Exception& e) {
    std::fprintf(stderr, "speed_bench: %s\n", e.Message().c_str());
    rc = 1;
  }
  if (!keep) {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  } else {
    std::fprintf(stderr, "speed_bench: kept %s\n", g_dir.c_str());
  }
  return rc;
}

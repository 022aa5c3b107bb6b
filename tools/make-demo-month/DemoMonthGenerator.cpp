/*
 * Builds a month database of made-up print jobs in SQLite, with two tables, PrintedDocuments and
 * BlockedDocuments, laid out by MonthSchema. All values come from a seeded splitmix64 generator
 * and fixed word lists. User and printer names each use a generator seeded from the seed alone.
 * Rows are filled from one generator that the two tables share in turn, so the same options and
 * the same present moment give the same file. Write checks the options and fills a ".partial" file
 * in one transaction. Only a finished file is renamed to the requested path; on any failure the
 * partial file is removed.
 */
#include "DemoMonthGenerator.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "AccessText.h"
#include "Exception.h"
#include "MonthSchema.h"

namespace {

// splitmix64: small, fast and the same on every platform and library.
class Random {
 public:
  // The state is the only input to the sequence, so a seed gives the same values on every
  // platform.
  explicit Random(uint64_t seed) : s_(seed ^ 0x9E3779B97F4A7C15ULL) {}
  // Each call advances the state by a fixed step and scrambles a copy with xor-shifts and
  // multiplications.
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 <= n < bound
  uint64_t Below(uint64_t bound) { return bound ? Next() % bound : 0; }
  // Inclusive at both ends: Between(7, 18) gives one of 12 hours, 7 to 18.
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint64_t>(hi - lo + 1))); }
  // The top 53 bits of a draw, divided by 2^53, give a value in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  // True with probability p, e.g. Chance(0.7) about 7 times in 10.
  bool Chance(double p) { return Unit() < p; }
  // N is the array's compile-time length, so a lookup never goes past the end of the list.
  template <class T, size_t N>
  const T& Pick(const T (&a)[N]) { return a[Below(N)]; }

 private:
  uint64_t s_;
};

// The name lists mix plain ASCII with multi-byte UTF-8 letters and apostrophes, so the generated
// rows carry such text too.
const char* kFirst[] = {"John", "Mary", "Peter", "Anna", "David", "Laura", "Michael", "Sarah", "James", "Emma",
                        "Robert", "Olivia", "Thomas", "Sophie", "Daniel", "Chloe", "Paul", "Grace", "Mark", "Lucy",
                        "Jürgen", "Zoë", "Søren", "François", "José", "Ólafur", "Łukasz", "Renée", "Björn", "Ines",
                        "Sean", "Siobhán", "Kevin", "Ayşe", "Mehmet", "Yuki", "Chen", "Priya", "Omar", "Nadia"};
const char* kLast[] = {"Smith", "Jones", "Brown", "Taylor", "Wilson", "Evans", "Walker", "Wright", "Green", "Hall",
                       "Wood", "Clarke", "Hughes", "Lewis", "Baker", "Harris", "Turner", "Parker", "Cooper", "Ward",
                       "Müller", "Schröder", "Gómez", "Dvořák", "Øster", "Łęcki", "Nuñez", "Weiß", "Håkansson",
                       "Karlsson", "O'Brien", "O'Neil", "D'Angelo", "O'Connor", "Yılmaz", "Tanaka", "Wang",
                       "Patel", "Haddad", "Novak"};
const char* kModels[] = {"HP LaserJet 4050",         "HP Color LaserJet CP2025", "Canon iR-ADV C5535",
                         "Xerox WorkCentre 7845",    "Brother HL-L2350DW",      "Kyocera ECOSYS M2540dn",
                         "Lexmark MS621",            "Ricoh MP C3004",          "Epson WorkForce Pro WF-C5790",
                         "Konica Minolta bizhub C258", "HP LaserJet Pro M404dn", "OKI C532dn"};
// Parallel to kModels and kDrivers by index: MakePrinters takes the model, driver and colour flag
// from the same m, so the three lists must keep the same length and order.
const bool kModelColour[] = {false, true, true, true, false, false, false, true, true, true, false, true};
const char* kDrivers[] = {"HP LaserJet 4050 Series PCL6", "HP Color LaserJet CP2025 PCL6", "Canon Generic Plus UFR II",
                          "Xerox Global Print Driver PCL6", "Brother HL-L2350DW series", "Kyocera Classic Universaldriver",
                          "Lexmark Universal v2 XL", "RICOH PCL6 UniversalDriver V4.14", "EPSON WF-C5790 Series",
                          "KONICA MINOLTA Universal PCL", "HP Universal Printing PCL 6", "OKI Universal PCL6"};
const char* kPlaces[] = {"2nd floor", "Reception", "Accounts", "Marketing", "Room 3.14", "O'Neil's office",
                         "Küche", "Lab B", "Warehouse", "Board room", "Étage 4", "Sales"};
// Titles include commas, quotes, angle brackets, an ampersand, a URL and non-ASCII letters.
const char* kDocs[] = {"Microsoft Word - Quarterly report.docx", "Invoice 2024-0113.pdf", "Übersicht März.xlsx",
                       "Meeting notes, final.docx", "Q&A <draft>.txt", "https://intranet/news", "Budget 2025.xlsx",
                       "Untitled - Notepad", "Contract O'Hara.pdf", "Präsentation Vertrieb.pptx",
                       "Delivery note 77812", "Photo 0032.jpg", "Timesheet week 12.xlsx", "Memo \"urgent\".docx",
                       "Rechnung Nr. 4711.pdf", "Test page"};
const char* kReasons[] = {"Quota of pages exceeded", "Colour printing is not allowed", "Printer not allowed for this user",
                          "Document type not allowed", "Job is too large", "Printing outside working hours"};

// Lowers ASCII letters only; the bytes of a multi-byte UTF-8 letter are left unchanged, so
// "Ólafur" keeps its "Ó".
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The first letter of a UTF-8 text, whole even when it takes several bytes.
std::string FirstLetter(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so the loop takes the lead byte plus its
  // continuations: "Ólafur" gives the two bytes of "Ó".
  size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

struct Printer {
  std::string name;
  std::string driver;
  bool colour;
};

// The seed is mixed differently from UserNames and from the row generator, so each draws its own
// stream.
std::vector<Printer> MakePrinters(int count, uint64_t seed) {
  Random r(seed * 31 + 7);
  std::vector<Printer> out;
  std::unordered_set<std::string> seen;
  // Twelve models by twelve places give 144 combinations. From the 40th try on, " #i" is appended
  // with the try's own index, so later names differ from each other and the loop can reach count.
  for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
    size_t m = static_cast<size_t>(r.Below(std::size(kModels)));
    std::string name = std::string(kModels[m]) + " (" + r.Pick(kPlaces) + ")";
    if (i >= 40) name += " #" + std::to_string(i);
    // Duplicates are judged on the AccessText::Fold form, so names that Fold makes equal count as
    // one.
    if (!seen.insert(AccessText::Fold(name)).second) continue;
    out.push_back({name, kDrivers[m], kModelColour[m]});
  }
  return out;
}

}  // namespace

// Each try draws a first name, a last name and a form, in that order, and keeps a name only if its
// folded form is new. From the 200th try on, the try index is appended, so the loop can finish
// even when the list combinations run out.
std::vector<std::string> DemoMonthGenerator::UserNames(int count, uint64_t seed) {
  Random r(seed * 17 + 3);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
    std::string first = r.Pick(kFirst), last = r.Pick(kLast);
    std::string name;
    // Below(10) weighs the forms: 0 or 1 (2 in 10) gives the full name, 2 (1 in 10) the last name
    // alone, and 3 to 9 (7 in 10) initial and last name.
    switch (r.Below(10)) {
      case 0:
      case 1: name = first + " " + last; break;          // "Jürgen Müller"
      case 2: name = last; break;                         // "O'Brien"
      default: name = Lower(FirstLetter(first)) + "." + Lower(last); break;  // "j.smith"
    }
    if (i >= 200) name += std::to_string(i);
    if (!seen.insert(AccessText::Fold(name)).second) continue;
    out.push_back(name);
  }
  return out;
}

// Uses the same seed mixing as the printers Write inserts, so these names match the rows of a
// database written with the same seed and count.
std::vector<std::string> DemoMonthGenerator::PrinterNames(int count, uint64_t seed) {
  std::vector<std::string> out;
  for (const auto& p : MakePrinters(count, seed)) out.push_back(p.name);
  return out;
}

namespace {

// Closes the connection when it leaves scope, on a throw as well; SQLite treats closing a null
// handle as a no-op.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};
// Finalizes the statement when it leaves scope; finalizing a null statement is a no-op in SQLite.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};

// SQLite allocates the error text, so it is copied into the message and freed before the throw.
void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw Exception(msg);
  }
}

// The explicit length binds the whole string. SQLITE_TRANSIENT makes SQLite copy the text, so
// temporaries such as printer.name.substr(0, 31) may be bound.
void BindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Inserts count rows, with submission times spread over the month and other fields drawn from r.
// When blocked is true, the rows get blocked status, reasons and zero printing time.
void FillTable(sqlite3* db, const char* table, int64_t count, bool blocked, const DemoMonthOptions& o,
               const std::vector<std::string>& users, const std::vector<Printer>& printers, Random& r) {
  // The month's jobs lie before the present moment: in the current month they end at
  // it (the server has not seen later jobs yet).
  int days = QDate(o.year, o.month, 1).daysInMonth();
  // The last second of the month, counted from its first midnight: 31 days give 2678399.
  int32_t latest = days * 86400 - 1;
  // A negative o.now means the clock; any other value is taken as seconds since the epoch, which
  // makes the current-month cut-off repeatable.
  const QDateTime present = o.now < 0 ? QDateTime::currentDateTime() : QDateTime::fromSecsSinceEpoch(o.now);
  if (present.date().year() == o.year && present.date().month() == o.month) {
    days = present.date().day();
    // In the current month, e.g. the 15th at 10:30:00: days becomes 15 and latest 14 * 86400 +
    // 37800 = 1247400.
    latest = (days - 1) * 86400 + present.time().msecsSinceStartOfDay() / 1000;
  }
  // Submission times first, in order, as the server appends jobs.
  std::vector<int32_t> seconds(static_cast<size_t>(count));
  for (auto& s : seconds) {
    int day = r.Between(1, days);
    int dow = QDate(o.year, o.month, day).dayOfWeek();
    // Qt numbers Saturday 6 and Sunday 7. A weekend day is drawn again 7 times in 10, and the new
    // day may fall on a weekend again.
    if (dow >= 6 && r.Chance(0.7)) day = r.Between(1, days);  // fewer jobs at weekends
    // 9 times in 10 the hour falls in office hours, 7 to 18; otherwise it can be any hour.
    int hour = r.Chance(0.9) ? r.Between(7, 18) : r.Between(0, 23);
    // Seconds from the month's first midnight: day 3, hour 9 and 120 extra seconds give (2 * 24 +
    // 9) * 3600 + 120 = 205320.
    s = ((day - 1) * 24 + hour) * 3600 + r.Between(0, 3599);
    if (s > latest) s = r.Between(0, latest);  // later today: somewhere before now
  }
  // Sorted, so rows are inserted in time order and JobId grows with the submission time.
  std::sort(seconds.begin(), seconds.end());

  // One placeholder per schema column, e.g. "INSERT INTO PrintedDocuments VALUES (?,?,...)". The
  // binds below must follow MonthSchema's column order, as their trailing names show.
  std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
  for (int i = 0; i < MonthSchema::kColumnCount; ++i) sql += i ? ",?" : "?";
  sql += ")";
  Stmt ins;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &ins.s, nullptr) != SQLITE_OK) throw Exception(sqlite3_errmsg(db));

  // A repeated entry weighs the pick: PORTRAIT is 3 of 4 entries, so about 75% of rows.
  const char* orient[] = {"PORTRAIT", "PORTRAIT", "PORTRAIT", "LANDSCAPE"};
  const char* paper[] = {"A4", "A4", "A4", "A3", "LETTER", "LEGAL"};
  const char* source[] = {"AUTO", "AUTO", "UPPER", "LOWER", "MANUAL"};
  const char* quality[] = {"600 dpi", "600 dpi", "1200 dpi", "HIGH", "DRAFT"};
  const char* duplex[] = {"SIMPLEX", "SIMPLEX", "VERTICAL", "HORIZONTAL"};
  const char* datatype[] = {"RAW", "NT EMF 1.008", "NT EMF 1.008", "TEXT"};
  const char* media[] = {"STANDARD", "STANDARD", "STANDARD", "TRANSPARENCY", "GLOSSY"};
  const char* dither[] = {"NONE", "COARSE", "FINE", "LINEART", "GRAYSCALE"};
  const char* tt[] = {"BITMAP", "DOWNLOAD", "SUBDEV"};
  // Printed jobs number from 1 and blocked ones from 5000, each rising by one per row.
  int64_t jobId = blocked ? 5000 : 1;
  const double nullUserChance = 1.0 / 1500, nullPrinterChance = 1.0 / 2500;
  for (int64_t n = 0; n < count; ++n) {
    // The statement was stepped to completion, so it is reset before every column is bound again.
    sqlite3_reset(ins.s);
    int32_t s = seconds[static_cast<size_t>(n)];
    char when[32];
    // Turns seconds back into a date and time: 205320 gives day 3 at 09:02:00.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", o.year, o.month, s / 86400 + 1, s / 3600 % 24,
                  s / 60 % 60, s % 60);
    // A few users print most: the square skews the choice toward the first names.
    double u = r.Unit();
    // Squaring the uniform draw piles up low indices: u = 0.5 gives 0.25, a quarter of the way
    // into the list. The std::min below keeps the index inside the list.
    size_t ui = static_cast<size_t>(u * u * static_cast<double>(users.size()));
    const std::string& user = users[std::min(ui, users.size() - 1)];
    const Printer& printer = printers[static_cast<size_t>(r.Below(printers.size()))];
    bool colour = printer.colour && r.Chance(0.45);
    // 6 in 10 jobs have 1 to 3 pages. Of the rest, 8 in 10 (32% overall) have 4 to 20, and the
    // remaining 8% have 21 to 250.
    int pages = r.Chance(0.6) ? r.Between(1, 3) : r.Chance(0.8) ? r.Between(4, 20) : r.Between(21, 250);
    int copies = r.Chance(0.85) ? 1 : r.Between(2, 10);
    // Per-page cost is 0.12 to 0.20 in colour and 0.02 to 0.04 in monochrome.
    double perPage = colour ? 0.12 + 0.01 * r.Between(0, 8) : 0.02 + 0.005 * r.Between(0, 4);
    // Rounded to cents: 3 pages, 2 copies at 0.14 give 0.84.
    double cost = std::round(pages * copies * perPage * 100.0) / 100.0;
    // 20000 to 400000 bytes per page; at most 250 pages give 100000000, which fits in int.
    int size = pages * r.Between(20000, 400000);
    const char* doc = r.Pick(kDocs);
    // Rows 3 and 7 are always null, so any table with at least 8 rows has both a null user and a
    // null printer. The null user applies to pUserName and pNotifyName alike.
    bool nullUser = n == 3 || r.Chance(nullUserChance);
    bool nullPrinter = n == 7 || r.Chance(nullPrinterChance);
    int p = 1;
    sqlite3_bind_text(ins.s, p++, when, -1, SQLITE_TRANSIENT);                      // Submitted
    if (nullUser) sqlite3_bind_null(ins.s, p++); else BindText(ins.s, p++, user);   // pUserName
    BindText(ins.s, p++, doc);                                                      // pDocument
    sqlite3_bind_int(ins.s, p++, pages);                                            // TotalPages
    sqlite3_bind_int(ins.s, p++, copies);                                           // dmCopies
    sqlite3_bind_int64(ins.s, p++, jobId++);                                        // JobId
    if (nullPrinter) sqlite3_bind_null(ins.s, p++); else BindText(ins.s, p++, printer.name);  // pPrinterName
    char machine[32];
    // The C escapes yield two backslashes, giving machine names from "\\WS-001" to "\\WS-180".
    std::snprintf(machine, sizeof machine, "\\\\WS-%03d", static_cast<int>(r.Below(180)) + 1);
    BindText(ins.s, p++, machine);                                                  // pMachineName
    if (nullUser) sqlite3_bind_null(ins.s, p++); else BindText(ins.s, p++, user);   // pNotifyName
    BindText(ins.s, p++, r.Pick(datatype));                                         // pDatatype
    BindText(ins.s, p++, "WinPrint");                                               // pPrintProcessor
    BindText(ins.s, p++, "");                                                       // pParameters
    BindText(ins.s, p++, printer.driver);                                           // pDriverName
    BindText(ins.s, p++, blocked ? "Deleted" : "");                                 // pStatus
    sqlite3_bind_int(ins.s, p++, blocked ? 4 : 128);                                // Status
    sqlite3_bind_int(ins.s, p++, 1);                                                // Priority
    sqlite3_bind_int(ins.s, p++, r.Between(1, 4));                                  // Position
    sqlite3_bind_int(ins.s, p++, 0);                                                // StartTime
    sqlite3_bind_int(ins.s, p++, 0);                                                // UntilTime
    sqlite3_bind_int(ins.s, p++, size);                                             // Size
    sqlite3_bind_int(ins.s, p++, blocked ? 0 : pages * copies * r.Between(800, 3000));  // Time
    sqlite3_bind_int(ins.s, p++, blocked ? 0 : pages * copies);                     // PagesPrinted
    // Only the first 31 bytes of the printer name go into the device name.
    BindText(ins.s, p++, printer.name.substr(0, 31));                               // dmDeviceName
    sqlite3_bind_int(ins.s, p++, 1025);                                             // dmSpecVersion
    sqlite3_bind_int(ins.s, p++, 1536 + static_cast<int>(r.Below(4)));             // dmDriverVersion
    sqlite3_bind_int(ins.s, p++, 0x0200FF13);                                       // dmFields
    BindText(ins.s, p++, r.Pick(orient));                                           // dmOrientation
    const char* ps = r.Pick(paper);
    BindText(ins.s, p++, ps);                                                       // dmPaperSize
    // Both LETTER and LEGAL start with 'L'; the two are told apart again for dmFormName.
    bool a3 = std::strcmp(ps, "A3") == 0, letter = ps[0] == 'L';
    sqlite3_bind_int(ins.s, p++, a3 ? 4200 : letter ? 2794 : 2970);                 // dmPaperLength
    sqlite3_bind_int(ins.s, p++, a3 ? 2970 : letter ? 2159 : 2100);                 // dmPaperWidth
    sqlite3_bind_int(ins.s, p++, 100);                                              // dmScale
    BindText(ins.s, p++, r.Pick(source));                                           // dmDefaultSource
    BindText(ins.s, p++, r.Pick(quality));                                          // dmPrintQuality
    BindText(ins.s, p++, colour ? "COLOR" : "MONOCHROME");                          // dmColor
    BindText(ins.s, p++, r.Pick(duplex));                                           // dmDuplex
    sqlite3_bind_int(ins.s, p++, r.Chance(0.8) ? 600 : 1200);                       // dmYResolution
    BindText(ins.s, p++, r.Pick(tt));                                               // dmTTOption
    BindText(ins.s, p++, copies > 1 && r.Chance(0.7) ? "TRUE" : "FALSE");           // dmCollate
    // "LETTER" becomes "Letter" and "LEGAL" becomes "Legal"; any other paper keeps its size text,
    // e.g. "A4".
    BindText(ins.s, p++, letter ? (ps[1] == 'E' && ps[2] == 'T' ? "Letter" : "Legal") : ps);  // dmFormName
    BindText(ins.s, p++, r.Chance(0.9) ? "SYSTEM" : "ONEUP");                       // dmNup
    BindText(ins.s, p++, r.Pick(media));                                            // dmMediaType
    BindText(ins.s, p++, r.Pick(dither));                                           // dmDitherType
    sqlite3_bind_int(ins.s, p++, blocked ? 1 : 0);                                  // JobBlocked
    BindText(ins.s, p++, blocked ? r.Pick(kReasons) : "");                          // JobBlockedReason
    // 3 in 10 rows get a quota of 500 to 3000 pages; in every other row all four quota fields are
    // 0.
    int quota = r.Chance(0.3) ? 500 * r.Between(1, 6) : 0;
    sqlite3_bind_int(ins.s, p++, quota);                                            // QuotaPages
    sqlite3_bind_int(ins.s, p++, quota ? quota * 400 : 0);                          // QuotaKBytes
    // Pages used never exceed the quota: a quota of 500 with 600 printed pages stores 500.
    sqlite3_bind_int(ins.s, p++, quota ? std::min(quota, pages * copies) : 0);      // QuotaPagesUsed
    sqlite3_bind_int(ins.s, p++, quota ? size / 1024 : 0);                          // QuotaKBytesUsed
    sqlite3_bind_double(ins.s, p++, cost);                                          // Cost
    // Any result other than SQLITE_DONE ends the fill with SQLite's message.
    if (sqlite3_step(ins.s) != SQLITE_DONE) throw Exception(sqlite3_errmsg(db));
  }
}

}  // namespace

// The options are checked before any file is touched. Names are derived from the seed, the tables
// are created and filled in one transaction, and the file is renamed into place only after a
// successful close.
void DemoMonthGenerator::Write(const DemoMonthOptions& o, const std::string& path) {
  if (o.year < 1900 || o.year > 9999 || o.month < 1 || o.month > 12)
    throw Exception("the month must be YYYY-MM with a year from 1900 and a month from 01 to 12");
  if (o.jobs < 0 || o.jobs > 50000000) throw Exception("the number of jobs must be from 0 to 50000000");
  // A negative blocked count means a tenth of the jobs: 1000 jobs give 100 blocked rows.
  int64_t blocked = o.blocked < 0 ? o.jobs / 10 : o.blocked;
  if (blocked > 50000000) throw Exception("the number of blocked jobs must be from 0 to 50000000");
  if (o.users < 1 || o.users > 100000) throw Exception("the number of users must be from 1 to 100000");
  if (o.printers < 1 || o.printers > 10000) throw Exception("the number of printers must be from 1 to 10000");
  if (path.empty()) throw Exception("no output file is named");

  std::vector<std::string> users = UserNames(o.users, o.seed);
  std::vector<Printer> printers = MakePrinters(o.printers, o.seed);
  std::string tmp = path + ".partial";
  // Removes any file already at the temporary path, so the tables are created in an empty
  // database.
  unlink(tmp.c_str());
  try {
    {
      Db db;
      if (sqlite3_open_v2(tmp.c_str(), &db.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw Exception(db.db ? sqlite3_errmsg(db.db) : "cannot create the file");
      // Without a journal or syncing the writes are faster. A failure leaves only the partial
      // file, which the catch removes.
      Exec(db.db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096");
      Exec(db.db, "BEGIN");
      Exec(db.db, MonthSchema::CreateTableSql("PrintedDocuments"));
      Exec(db.db, MonthSchema::CreateTableSql("BlockedDocuments"));
      // One generator serves both tables in turn, so the blocked rows depend on every draw the
      // printed rows made.
      Random r(o.seed);
      FillTable(db.db, "PrintedDocuments", o.jobs, false, o, users, printers, r);
      FillTable(db.db, "BlockedDocuments", blocked, true, o, users, printers, r);
      Exec(db.db, "COMMIT");
      // Closed explicitly so that a failing close is reported. The handle is then cleared so that
      // the destructor does not close it again.
      if (sqlite3_close(db.db) != SQLITE_OK) throw Exception(sqlite3_errmsg(db.db));
      db.db = nullptr;
    }
    // The requested path gets only a complete file; rename replaces a file already there.
    if (rename(tmp.c_str(), path.c_str()) != 0) throw Exception(std::strerror(errno));
  } catch (const Exception& e) {
    // Removes the partial file and re-raises the error with the output path in front.
    unlink(tmp.c_str());
    throw Exception(path + ": the month database cannot be written (" + e.Message() + ")");
  }
}

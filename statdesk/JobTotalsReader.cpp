/*
 * Computes a job table's totals and distinct name lists. The first way is one aggregate statement
 * whose ado_rows column hands every row to a sink that collects the names and, when asked, the
 * index. When that pass throws, six separate query statements run instead. The pass may split the
 * table into row-id ranges read side by side; it folds the parts in range order, with counts
 * added, sums combined by AddSum and names merged through DistinctNames. Read clears the outputs,
 * tries the pass, then falls back to the steps, logging and skipping each one that fails.
 */
#include "JobTotalsReader.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AccessText.h"
#include "AdoConnectionString.h"
#include "AdoDatabase.h"
#include "AdoRowIdRanges.h"
#include "AdoSqlText.h"
#include "Exception.h"
#include "JobTableIndex.h"
#include "TADOQuery.h"
#include "TADOReader.h"

namespace {

// With std::equal_to<> this transparent hash lets spellings_.find take a string_view without
// building a std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The names of one column as SELECT DISTINCT gives them: in the order of first
// appearance, first spelling, texts equal ignoring case are one name, a null is a name
// of its own. A value that is not text ends the pass (the steps read it instead).
class DistinctNames {
 public:
  void Add(const AdoRowValues& row, int column) {
    if (row.IsNull(column)) return AddNull();
    // The Exception makes ReadInOnePass return false, so Read falls back to the step statements.
    if (!row.IsText(column)) throw Exception("a name that is not text");
    AddText(row.Text(column));
  }
  // Adds the names of rows that come after these (the next row-id range).
  void Merge(const DistinctNames& later) {
    // later keeps its null as an empty string at nullAt_; the index check re-adds it as a null, so
    // an empty text and a null stay two separate names.
    for (size_t i = 0; i < later.names_.size(); ++i)
      if (later.null_ && i == later.nullAt_)
        AddNull();
      else
        AddText(later.names_[i]);
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  void AddNull() {
    // Only the first null counts; its slot in names_ is an empty string whose position nullAt_
    // records.
    if (null_) return;
    null_ = true;
    nullAt_ = names_.size();
    names_.emplace_back();
  }
  void AddText(std::string_view name) {
    // spellings_ skips exact repeats without folding again, and folded_ keeps only the first
    // spelling of each folded form. Example: Bob, BOB, Bob gives one name, Bob; BOB is kept as a
    // spelling only, and the second Bob returns here.
    if (spellings_.find(name) != spellings_.end()) return;
    spellings_.emplace(name);
    if (folded_.insert(AccessText::Fold(name)).second) names_.emplace_back(name);
  }
  bool null_ = false;
  size_t nullAt_ = 0;
  std::unordered_set<std::string, TextHash, std::equal_to<>> spellings_;
  std::unordered_set<std::string> folded_;
  std::vector<std::string> names_;
};

void Fill(CDynamicStringsArray& list, const std::vector<std::string>& names) {
  // Appends without clearing; Read empties the lists on entry.
  for (const std::string& n : names) list.AddItem(n);
}

// What the one-pass statement gives over the table or over one row-id range of it.
struct PassPart {
  int64_t documents = 0, colourDocuments = 0;
  TFieldValue pages, cost, colourPages;  // as Sum() gives them: null, an integer or a real
  DistinctNames users, printers;
  std::unique_ptr<JobTableIndex> index;
};

// The values of the filter's parameters in the order the statement names them.
std::vector<TFieldValue> ParameterValues(const std::string& sql, const StatisticsFilter& filter) {
  std::vector<TFieldValue> values;
  // A name the statement marks more than once gets a value each time. The last case-insensitive
  // match in the filter wins, and a name with no match gets an empty TFieldValue.
  for (const std::string& name : AdoSqlText::MarkParameters(sql).names) {
    TFieldValue v;
    for (const StatisticsFilter::Parameter& p : filter.Parameters())
      if (QString::fromStdString(p.Name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
        v = p.Value;
    values.push_back(std::move(v));
  }
  return values;
}

void ReadPart(const std::shared_ptr<AdoDatabase>& db, const std::string& sql, const StatisticsFilter& filter,
              bool withIndex, PassPart& part) {
  part = PassPart();
  if (withIndex) part.index = std::make_unique<JobTableIndex>(db->Identity());
  // The sink gets the rows that ado_rows hands on: column 0 is the user, column 1 the printer, and
  // the index reads the row as a whole.
  AdoDatabase::SinkScope sink([&](const AdoRowValues& row) {
    part.users.Add(row, 0);
    part.printers.Add(row, 1);
    if (part.index) part.index->Add(row);
  });
  TADOReader reader(db, sql, ParameterValues(sql, filter));
  // The columns follow the SELECT order: n, s_tp, s_cost, n_colour, summa.
  if (!reader.Next()) throw Exception("the totals statement gave no row");
  part.documents = reader.Integer(0);
  part.pages = reader.Value(1);
  part.cost = reader.Value(2);
  part.colourDocuments = reader.Integer(3);
  part.colourPages = reader.Value(4);
}

// Adds a range's Sum() to the sum of the ranges before it as Sum() adds its values:
// integers exactly (an overflow fails the pass, as it fails the statement), a real
// makes the sum real, a null adds nothing.
void AddSum(TFieldValue& sum, const TFieldValue& part) {
  // Example: an integer sum 5 plus a part of 2.5 gives the real 7.5; a sum of 5 plus a null part
  // stays 5; a null sum takes the part as it is.
  if (IsNullValue(part)) return;
  if (IsNullValue(sum)) {
    sum = part;
    return;
  }
  auto real = [](const TFieldValue& v) {
    const int64_t* n = std::get_if<int64_t>(&v);
    return n ? static_cast<double>(*n) : std::get<double>(v);
  };
  int64_t* a = std::get_if<int64_t>(&sum);
  const int64_t* b = std::get_if<int64_t>(&part);
  if (a && b) {
    // The Exception fails the whole pass, and Read then reads step by step.
    if (__builtin_add_overflow(*a, *b, a)) throw Exception("integer overflow");
    return;
  }
  sum = real(sum) + real(part);
}

// A sum read as the field of a query reads it (AsInteger, AsFloat).
int32_t IntegerOf(const TFieldValue& v) {
  // The cast cuts an int64 to int32. A real is rounded half away from zero, so 7.5 gives 8 and
  // -2.5 gives -3. A null gives 0.
  if (const int64_t* n = std::get_if<int64_t>(&v)) return static_cast<int32_t>(*n);
  if (const double* d = std::get_if<double>(&v)) return static_cast<int32_t>(std::llround(*d));
  return 0;
}
double FloatOf(const TFieldValue& v) {
  if (const int64_t* n = std::get_if<int64_t>(&v)) return static_cast<double>(*n);
  if (const double* d = std::get_if<double>(&v)) return *d;
  return 0;
}

}  // namespace

int JobTotalsReader::Threads() { return std::min(8, AdoRowIdRanges::Workers()); }

std::vector<AdoRowIdRanges::Range> JobTotalsReader::Ranges(const AdoDatabase& database, const std::string& table) {
  // Four times as many ranges as threads, each thread taking the next: one that the
  // machine holds back leaves its share to the others.
  if (Threads() < 2) return {};
  return AdoRowIdRanges::Of(database, table, 4 * Threads(), int64_t{1} << 15);
}

void JobTotalsReader::SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter) {
  // Filter parameters that the statement does not name are skipped, since FindParam returns null
  // for them.
  query->Close();
  query->SQL.Clear();
  query->SQL.Add(sql);
  for (const StatisticsFilter::Parameter& p : filter.Parameters())
    if (TParameter* param = query->Parameters.FindParam(p.Name)) param->SetValue(p.Value);
}

bool JobTotalsReader::ReadInOnePass(const std::string& connectionString, const std::string& table,
                                    const StatisticsFilter& condition, JobTotals& totals,
                                    CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
                                    std::unique_ptr<JobTableIndex>* index) {
  try {
    std::shared_ptr<AdoDatabase> db = AdoDatabase::OpenFile(AdoConnectionString(connectionString).DataSource());
    // The index is built only over the whole table, never under a filter.
    const bool withIndex = index && condition.Empty();
    const std::string head =
        "SELECT count(*) AS n, Sum([TotalPages]*[dmCopies]) AS [s_tp], Sum(Cost) AS s_cost, "
        "count(CASE WHEN dmColor='COLOR' THEN 1 END) AS n_colour, "
        "Sum(CASE WHEN dmColor='COLOR' THEN TotalPages*dmCopies END) AS summa, "
        "ado_rows(pUserName, pPrinterName" +
        std::string(withIndex ? ", Submitted" : "") + ") AS rows FROM " + table;
    const std::vector<AdoRowIdRanges::Range> ranges = Ranges(*db, table);
    // There is always at least one part, so a table read whole still has parts[0].
    std::vector<PassPart> parts(std::max<size_t>(1, ranges.size()));
    if (ranges.empty()) {
      ReadPart(db, head + condition.WherePart(), condition, withIndex, parts[0]);
    } else {
      // The parentheses keep an OR inside the filter from escaping the range condition.
      const std::string also = condition.Empty() ? std::string() : " AND (" + condition.Condition() + ")";
      if (!AdoRowIdRanges::ReadSideBySide(db, ranges.size(), Threads(),
                                          [&](size_t i, const std::shared_ptr<AdoDatabase>& on) {
            ReadPart(on, head + " WHERE " + AdoRowIdRanges::Condition(ranges[i]) + also, condition, withIndex,
                     parts[i]);
            return true;
          }))
        return false;
    }
    PassPart& whole = parts[0];
    // Parts are folded by range index, not by the order the threads finish, so names keep row-id
    // order.
    for (size_t i = 1; i < parts.size(); ++i) {
      PassPart& later = parts[i];
      whole.documents += later.documents;
      whole.colourDocuments += later.colourDocuments;
      AddSum(whole.pages, later.pages);
      AddSum(whole.cost, later.cost);
      AddSum(whole.colourPages, later.colourPages);
      whole.users.Merge(later.users);
      whole.printers.Merge(later.printers);
      // When whole has an index, every part has one, because ReadPart builds one for each part
      // when withIndex is set.
      if (whole.index) whole.index->Merge(*later.index);
    }
    // The outputs are written only after every part has succeeded, so a throw above leaves them as
    // Read set them on entry.
    JobTotals read = totals;
    read.Documents = static_cast<int32_t>(whole.documents);
    read.Pages = IntegerOf(whole.pages);
    read.Cost = static_cast<float>(FloatOf(whole.cost));
    read.ColorDocuments = static_cast<int32_t>(whole.colourDocuments);
    read.ColorPages = IntegerOf(whole.colourPages);
    read.Users = static_cast<int32_t>(whole.users.Names().size());
    read.Printers = static_cast<int32_t>(whole.printers.Names().size());
    totals = read;
    Fill(userNames, whole.users.Names());
    Fill(printerNames, whole.printers.Names());
    if (index) *index = std::move(whole.index);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void JobTotalsReader::Read(TADOQuery* query, const std::string& connectionString, const std::string& table,
                           const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                           CDynamicStringsArray& printerNames, const LogLine& log,
                           std::unique_ptr<JobTableIndex>* index) {
  // Only Cost is reset. The other totals keep the caller's values until a step writes them, which
  // JobTotalsAhead::Take relies on.
  totals.Cost = 0;
  userNames.ClearItems();
  printerNames.ClearItems();
  if (index) index->reset();
  // The pass opens the file itself; the connection is set first so the step statements have it if
  // the pass fails.
  query->SetConnectionString(connectionString);
  if (ReadInOnePass(connectionString, table, condition, totals, userNames, printerNames, index)) {
    // The query is closed here too, so it ends closed on both paths.
    query->Close();
    return;
  }

  auto step = [&](const std::string& sql, const char* prefix, auto&& read) {
    try {
      SetStatement(query, sql, condition);
      query->Open();
      read();
    } catch (const Exception& e) {
      // The prefix is joined to the message with no separator; with no log function the failure is
      // silent.
      if (log) log(std::string(prefix) + e.Message());
    }
  };
  const std::string where = condition.WherePart();
  const std::string colourWhere = condition.ColourWherePart();

  step("SELECT DISTINCT pUserName FROM " + table + where, "CDataBaseUtils::sdGetDBTotals[Users]:", [&] {
    // If the loop throws partway, the names already appended stay and Users keeps its previous
    // value.
    for (query->First(); !query->Eof(); query->Next()) userNames.AddItem(query->FieldByName("pUserName")->AsString());
    totals.Users = userNames.Count;
  });
  step("SELECT DISTINCT pPrinterName FROM " + table + where, "CDataBaseUtils::sdGetDBTotals[Printers]:", [&] {
    for (query->First(); !query->Eof(); query->Next())
      printerNames.AddItem(query->FieldByName("pPrinterName")->AsString());
    totals.Printers = printerNames.Count;
  });
  step("SELECT * FROM " + table + where, "CDataBaseUtils::sdGetDBTotals[Documents]:",
       [&] { totals.Documents = query->RecordCount(); });
  step("SELECT Sum([TotalPages]*[dmCopies]) AS [s_tp], Sum(Cost) AS s_cost FROM " + table + where,
       "CDataBaseUtils::sdGetDBTotals[Pages & costs]:", [&] {
         totals.Pages = query->FieldByName("s_tp")->AsInteger();
         totals.Cost = static_cast<float>(query->FieldByName("s_cost")->AsFloat());
       });
  step("SELECT * FROM " + table + colourWhere, "CDataBaseUtils::sdGetDBTotals[ColorDocuments]:",
       [&] { totals.ColorDocuments = query->RecordCount(); });
  step("SELECT Sum(TotalPages*dmCopies) AS summa FROM " + table + colourWhere,
       "CDataBaseUtils::sdGetDBTotals[ColorPages]:",
       [&] { totals.ColorPages = query->FieldByName("summa")->AsInteger(); });

  query->Close();
}

#include "JobTotalsReader.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "AccessText.h"
#include "AdoConnectionString.h"
#include "AdoDatabase.h"
#include "Exception.h"
#include "JobTableIndex.h"
#include "TADOQuery.h"

namespace {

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
    if (row.IsNull(column)) {
      if (!null_) names_.emplace_back();
      null_ = true;
      return;
    }
    if (!row.IsText(column)) throw Exception("a name that is not text");
    std::string_view name = row.Text(column);
    if (spellings_.find(name) != spellings_.end()) return;
    spellings_.emplace(name);
    if (folded_.insert(AccessText::Fold(name)).second) names_.emplace_back(name);
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  bool null_ = false;
  std::unordered_set<std::string, TextHash, std::equal_to<>> spellings_;
  std::unordered_set<std::string> folded_;
  std::vector<std::string> names_;
};

void Fill(CDynamicStringsArray& list, const std::vector<std::string>& names) {
  for (const std::string& n : names) list.AddItem(n);
}

}  // namespace

void JobTotalsReader::SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter) {
  query->Close();
  query->SQL.Clear();
  query->SQL.Add(sql);
  for (const StatisticsFilter::Parameter& p : filter.Parameters())
    if (TParameter* param = query->Parameters.FindParam(p.Name)) param->SetValue(p.Value);
}

bool JobTotalsReader::ReadInOnePass(TADOQuery* query, const std::string& connectionString, const std::string& table,
                                    const StatisticsFilter& condition, JobTotals& totals,
                                    CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
                                    std::unique_ptr<JobTableIndex>* index) {
  try {
    std::shared_ptr<AdoDatabase> db = AdoDatabase::OpenFile(AdoConnectionString(connectionString).DataSource());
    DistinctNames users, printers;
    std::unique_ptr<JobTableIndex> built;
    if (index && condition.Empty()) built = std::make_unique<JobTableIndex>(db->Identity());
    AdoDatabase::SinkScope sink([&](const AdoRowValues& row) {
      users.Add(row, 0);
      printers.Add(row, 1);
      if (built) built->Add(row);
    });
    SetStatement(query,
                 "SELECT count(*) AS n, Sum([TotalPages]*[dmCopies]) AS [s_tp], Sum(Cost) AS s_cost, "
                 "count(CASE WHEN dmColor='COLOR' THEN 1 END) AS n_colour, "
                 "Sum(CASE WHEN dmColor='COLOR' THEN TotalPages*dmCopies END) AS summa, "
                 "ado_rows(pUserName, pPrinterName" +
                     std::string(built ? ", Submitted" : "") + ") AS rows FROM " + table + condition.WherePart(),
                 condition);
    query->Open();
    JobTotals read = totals;
    read.Documents = query->FieldByName("n")->AsInteger();
    read.Pages = query->FieldByName("s_tp")->AsInteger();
    read.Cost = static_cast<float>(query->FieldByName("s_cost")->AsFloat());
    read.ColorDocuments = query->FieldByName("n_colour")->AsInteger();
    read.ColorPages = query->FieldByName("summa")->AsInteger();
    read.Users = static_cast<int32_t>(users.Names().size());
    read.Printers = static_cast<int32_t>(printers.Names().size());
    query->Close();
    totals = read;
    Fill(userNames, users.Names());
    Fill(printerNames, printers.Names());
    if (index) *index = std::move(built);
    return true;
  } catch (const Exception&) {
    query->Close();
    return false;
  }
}

void JobTotalsReader::Read(TADOQuery* query, const std::string& connectionString, const std::string& table,
                           const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                           CDynamicStringsArray& printerNames, const LogLine& log,
                           std::unique_ptr<JobTableIndex>* index) {
  totals.Cost = 0;
  userNames.ClearItems();
  printerNames.ClearItems();
  if (index) index->reset();
  query->SetConnectionString(connectionString);
  if (ReadInOnePass(query, connectionString, table, condition, totals, userNames, printerNames, index)) return;

  auto step = [&](const std::string& sql, const char* prefix, auto&& read) {
    try {
      SetStatement(query, sql, condition);
      query->Open();
      read();
    } catch (const Exception& e) {
      if (log) log(std::string(prefix) + e.Message());
    }
  };
  const std::string where = condition.WherePart();
  const std::string colourWhere = condition.ColourWherePart();

  step("SELECT DISTINCT pUserName FROM " + table + where, "CDataBaseUtils::sdGetDBTotals[Users]:", [&] {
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

JobTotalsAhead::JobTotalsAhead(std::string connectionString, std::string table, StatisticsFilter condition,
                               bool wantIndex, const JobTotals& preset)
    : connectionString_(std::move(connectionString)),
      table_(std::move(table)),
      condition_(std::move(condition)),
      wantIndex_(wantIndex),
      preset_(preset) {
  result_ = std::async(std::launch::async, [this] {
    auto r = std::make_unique<Result>();
    r->totals = preset_;
    const AdoDatabase::OwnHandles own;
    TADOQuery query;
    query.SetLockType(ltReadOnly);
    JobTotalsReader::Read(&query, connectionString_, table_, condition_, r->totals, r->userNames, r->printerNames,
                          [&](const std::string& line) { r->logLines.push_back(line); },
                          wantIndex_ ? &r->index : nullptr);
    return r;
  });
}

JobTotalsAhead::~JobTotalsAhead() {
  if (result_.valid()) result_.wait();
}

bool JobTotalsAhead::Answers(const std::string& connectionString, const std::string& table,
                             const StatisticsFilter& condition, bool wantIndex) const {
  return result_.valid() && connectionString == connectionString_ && table == table_ && wantIndex == wantIndex_ &&
         condition == condition_;
}

bool JobTotalsAhead::Take(JobTotals& totals, CDynamicStringsArray& userNames, CDynamicStringsArray& printerNames,
                          const JobTotalsReader::LogLine& log, std::unique_ptr<JobTableIndex>* index) {
  std::unique_ptr<Result> r = result_.get();
  // Every step that ran well wrote its outputs; only a failed one leaves a preset showing.
  if (!r->logLines.empty() && totals != preset_) return false;
  if (log)
    for (const std::string& line : r->logLines) log(line);
  totals = r->totals;
  userNames = std::move(r->userNames);
  printerNames = std::move(r->printerNames);
  if (index) *index = std::move(r->index);
  return true;
}

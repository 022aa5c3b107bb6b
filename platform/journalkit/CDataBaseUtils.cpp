/*
 * Answers the console's count and name-list queries from one JobTableIndex per table, held in a
 * private cache, and fills combo boxes from name lists. Each query checks the table name and turns
 * the date into a key first; IndexOf then compares the cache with the identity of the file at
 * CurrentDBPath and builds the table's index on first use.
 */
#include "CDataBaseUtils.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <map>

#include "AdoConnectionString.h"
#include "AdoDatabase.h"
#include "Exception.h"
#include "JobTableIndex.h"

namespace {

constexpr const char* kNoDatabase = "(no database loaded)";

// The name is later placed between brackets in the index's query, so only ASCII letters, digits
// and underscore pass, and an empty name fails.
void CheckTable(const std::string& table) {
  bool ok = !table.empty();
  for (char c : table)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) ok = false;
  if (!ok) throw Exception("CDataBaseUtils: \"" + table + "\" is not a table name");
}

// Same key as JobTableIndex uses, so month 4, day 9 ends the key in 0409; day 0 gives 0, the whole
// table, whatever the year and month.
int DateKey(const SYSTEMTIME* date) {
  if (!date) throw Exception("CDataBaseUtils: no date given");
  if (date->wDay == 0) return 0;
  return date->wYear * 10000 + date->wMonth * 100 + date->wDay;
}

// ASCII-only upper-casing for the cache key, so "printeddocuments" and "PrintedDocuments" share
// one index.
std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The list is emptied first, then filled in the order the index returns the names.
void Fill(CDynamicStringsArray* list, const std::vector<std::string>& names) {
  if (!list) throw Exception("CDataBaseUtils: no list given");
  list->ClearItems();
  for (const auto& n : names) list->AddItem(n);
}

}  // namespace

struct CDataBaseUtils::Cache {
  std::string identity;
  std::map<std::string, std::unique_ptr<JobTableIndex>> tables;  // by upper-cased name
};

CDataBaseUtils::CDataBaseUtils(CEnv* env, CStandAloneConfig* config)
    : CurrentDBFile(kNoDatabase), env_(env), config_(config), cache_(std::make_unique<Cache>()) {}

CDataBaseUtils::~CDataBaseUtils() = default;

std::string CDataBaseUtils::CurrentDBPath() const {
  // An empty DataFolder leaves the bare file name; a trailing "/" is not doubled.
  if (DataFolder.empty()) return CurrentDBFile;
  if (DataFolder.back() == '/') return DataFolder + CurrentDBFile;
  return DataFolder + "/" + CurrentDBFile;
}

// The date is ignored; only the quoted path of the copy in use goes into the string.
std::string CDataBaseUtils::sdCreateMDBConnectionString(const SYSTEMTIME* /*date*/) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + AdoConnectionString::Quote(CurrentDBPath()) +
         ";Mode=Read;Persist Security Info=False";
}

void CDataBaseUtils::Revalidate() {
  // The index belongs to one copy of one file: a new file name, or the same name
  // with other contents, starts afresh.
  std::string identity = AdoDatabase::IdentityOf(CurrentDBPath());
  // A matching identity keeps every index; any difference drops all of them at once.
  if (identity != cache_->identity) {
    cache_->tables.clear();
    cache_->identity = identity;
  }
}

bool CDataBaseUtils::HasIndex(const std::string& table) {
  CheckTable(table);
  Revalidate();
  auto it = cache_->tables.find(Upper(table));
  return it != cache_->tables.end() && it->second;
}

void CDataBaseUtils::AdoptIndex(const std::string& table, std::unique_ptr<JobTableIndex> index) {
  CheckTable(table);
  Revalidate();
  // A null index, or one built from another copy, is discarded without error; a matching one
  // replaces any index already held for the table.
  if (index && index->Identity() == cache_->identity) cache_->tables[Upper(table)] = std::move(index);
}

const JobTableIndex& CDataBaseUtils::IndexOf(const std::string& table) {
  CheckTable(table);
  Revalidate();
  // operator[] creates an empty slot the first time a table is asked for.
  auto& slot = cache_->tables[Upper(table)];
  if (!slot) {
    try {
      slot = std::make_unique<JobTableIndex>(AdoDatabase::OpenFile(CurrentDBPath()), table);
    } catch (...) {
      // A failed build leaves no empty slot behind, so the next call tries the build again.
      cache_->tables.erase(Upper(table));
      throw;
    }
  }
  // The reference stays valid until Revalidate drops the cache or AdoptIndex replaces this table's
  // entry.
  return *slot;
}

int32_t CDataBaseUtils::sdGetJobsCount(const std::string& table, const SYSTEMTIME* date) {
  // The date is checked before the index is built, so a null date never costs a scan.
  int key = DateKey(date);
  return IndexOf(table).Jobs(key);
}

int32_t CDataBaseUtils::sdGetUsersCount(const std::string& table, const SYSTEMTIME* date) {
  int key = DateKey(date);
  return IndexOf(table).Users(key);
}

int32_t CDataBaseUtils::sdGetJobsByPrinterCount(const std::string& table, const SYSTEMTIME* date,
                                                const std::string& printer) {
  int key = DateKey(date);
  return IndexOf(table).JobsOfPrinter(printer, key);
}

int32_t CDataBaseUtils::sdGetJobsByUserCount(const std::string& table, const SYSTEMTIME* date,
                                             const std::string& user) {
  int key = DateKey(date);
  return IndexOf(table).JobsOfUser(user, key);
}

void CDataBaseUtils::sdGetUserNamesFromDB(const std::string& table, const SYSTEMTIME* date,
                                          CDynamicStringsArray* list) {
  int key = DateKey(date);
  Fill(list, IndexOf(table).UserNames(key));
}

void CDataBaseUtils::sdGetPrinterNamesFromDB(const std::string& table, const SYSTEMTIME* date,
                                             CDynamicStringsArray* list) {
  int key = DateKey(date);
  Fill(list, IndexOf(table).PrinterNames(key));
}

void CDataBaseUtils::LoadUserOrPrinterStringsToComdoBox(QComboBox* combo, CDynamicStringsArray* list) {
  if (!combo) throw Exception("CDataBaseUtils::LoadUserOrPrinterStringsToComdoBox: no combo box given");
  if (!list) throw Exception("CDataBaseUtils::LoadUserOrPrinterStringsToComdoBox: no list given");
  // The blocker lets the combo's signals through again when it leaves scope, also when a later
  // line throws.
  QSignalBlocker block(combo);
  combo->clear();
  combo->addItem(QString());
  for (int i = 0; i < list->Count; ++i) {
    const char* name = list->GetItem(i);
    if (name && *name) combo->addItem(QString::fromUtf8(name));
  }
  combo->setCurrentIndex(0);
}

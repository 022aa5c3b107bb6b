/*
 * Holds the one column list that both job tables share and builds their CREATE TABLE statement
 * from it. Columns() hands out the list itself, and CreateTableSql turns it into the statement.
 */
#include "MonthSchema.h"

namespace {
// Every text column shares this declared type, so comparisons ignore case; only dmDeviceName
// differs, and only in length.
constexpr const char* kText = "VARCHAR(255) COLLATE NOCASE";
constexpr const char* kInt = "INTEGER";
// The order here is the column order of both tables. The entry count must equal kColumnCount: more
// entries do not compile, and fewer would leave trailing entries with null names.
const std::array<MonthColumn, MonthSchema::kColumnCount> kColumns = {{
    {"Submitted", "DATETIME"},        {"pUserName", kText},         {"pDocument", kText},
    {"TotalPages", kInt},             {"dmCopies", kInt},           {"JobId", kInt},
    {"pPrinterName", kText},          {"pMachineName", kText},      {"pNotifyName", kText},
    {"pDatatype", kText},             {"pPrintProcessor", kText},   {"pParameters", kText},
    {"pDriverName", kText},           {"pStatus", kText},           {"Status", kInt},
    {"Priority", kInt},               {"Position", kInt},           {"StartTime", kInt},
    {"UntilTime", kInt},              {"Size", kInt},               {"Time", kInt},
    {"PagesPrinted", kInt},           {"dmDeviceName", "VARCHAR(32) COLLATE NOCASE"},
    {"dmSpecVersion", kInt},          {"dmDriverVersion", kInt},    {"dmFields", kInt},
    {"dmOrientation", kText},         {"dmPaperSize", kText},       {"dmPaperLength", kInt},
    {"dmPaperWidth", kInt},           {"dmScale", kInt},            {"dmDefaultSource", kText},
    {"dmPrintQuality", kText},        {"dmColor", kText},           {"dmDuplex", kText},
    {"dmYResolution", kInt},          {"dmTTOption", kText},        {"dmCollate", kText},
    {"dmFormName", kText},            {"dmNup", kText},             {"dmMediaType", kText},
    {"dmDitherType", kText},          {"JobBlocked", "BOOLEAN"},    {"JobBlockedReason", kText},
    {"QuotaPages", kInt},             {"QuotaKBytes", kInt},        {"QuotaPagesUsed", kInt},
    {"QuotaKBytesUsed", kInt},        {"Cost", "REAL"},
}};
}  // namespace

// A reference to the one static array, valid for the whole run; callers see the same order as
// CreateTableSql.
const std::array<MonthColumn, MonthSchema::kColumnCount>& MonthSchema::Columns() { return kColumns; }

// The table name is pasted in unquoted, so it must be a plain identifier such as PrintedDocuments.
std::string MonthSchema::CreateTableSql(const std::string& table) {
  std::string sql = "CREATE TABLE " + table + " (";
  for (int i = 0; i < kColumnCount; ++i) {
    // A comma only before the second column onward, so no separator trails the list.
    if (i) sql += ", ";
    // Gives, e.g., "Submitted DATETIME, pUserName VARCHAR(255) COLLATE NOCASE, ..." up to "Cost
    // REAL".
    sql += std::string(kColumns[static_cast<size_t>(i)].name) + " " + kColumns[static_cast<size_t>(i)].declaredType;
  }
  return sql + ")";
}

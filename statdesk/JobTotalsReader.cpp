#include "JobTotalsReader.h"

#include "Exception.h"
#include "TADOQuery.h"

void JobTotalsReader::SetStatement(TADOQuery* query, const std::string& sql, const StatisticsFilter& filter) {
  query->Close();
  query->SQL.Clear();
  query->SQL.Add(sql);
  for (const StatisticsFilter::Parameter& p : filter.Parameters())
    if (TParameter* param = query->Parameters.FindParam(p.Name)) param->SetValue(p.Value);
}

void JobTotalsReader::Read(TADOQuery* query, const std::string& connectionString, const std::string& table,
                           const StatisticsFilter& condition, JobTotals& totals, CDynamicStringsArray& userNames,
                           CDynamicStringsArray& printerNames, const LogLine& log) {
  totals.Cost = 0;
  userNames.ClearItems();
  printerNames.ClearItems();
  query->SetConnectionString(connectionString);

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

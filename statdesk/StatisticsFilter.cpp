/*
 * Builds the WHERE conditions of the statistics query from the user and printer texts. Build sets
 * the condition and its bound parameters, and the statement helpers wrap that condition.
 */
#include "StatisticsFilter.h"

StatisticsFilter StatisticsFilter::Build(const std::string& userText, const std::string& printerText) {
  StatisticsFilter filter;
  const bool user = !userText.empty();
  const bool printer = !printerText.empty();
  if (user && printer) {
    // With both texts set, the user is compared exactly, so only the printer value gets the "%"
    // suffix.
    filter.condition_ = "pUserName = :FilterUser AND pPrinterName LIKE :FilterPrinter";
    filter.parameters_ = {{"FilterUser", userText}, {"FilterPrinter", printerText + "%"}};
  } else if (user) {
    filter.condition_ = "pUserName LIKE :FilterUser";
    filter.parameters_ = {{"FilterUser", userText + "%"}};
  } else if (printer) {
    filter.condition_ = "pPrinterName LIKE :FilterPrinter";
    filter.parameters_ = {{"FilterPrinter", printerText + "%"}};
  }
  return filter;
}

std::string StatisticsFilter::JobsStatement(const std::string& table) const {
  return "SELECT * FROM " + table + WherePart() + " ORDER BY Submitted ASC";
}

std::string StatisticsFilter::WherePart() const {
  if (condition_.empty()) return {};
  return " WHERE (" + condition_ + ")";
}

std::string StatisticsFilter::ColourWherePart() const {
  // Without a condition, the colour restriction stands alone under WHERE.
  if (condition_.empty()) return " WHERE (dmColor='COLOR')";
  return " WHERE (" + condition_ + " AND dmColor='COLOR')";
}

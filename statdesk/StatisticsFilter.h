// The user-and-printer filter of the statistics page.
//
// The condition text names the user and the printer only through the query parameters
// :FilterUser and :FilterPrinter; their values travel beside it and are bound by the
// query, so a name never becomes SQL text and a name with a quote selects its jobs like
// any other. A user alone and a printer alone match by prefix (LIKE with "%" appended);
// with both set the user must match exactly and the printer by prefix.
#pragma once

#include <string>
#include <vector>

class StatisticsFilter {
 public:
  struct Parameter {
    std::string Name;   // without the leading colon
    std::string Value;  // the value bound to it
    bool operator==(const Parameter&) const = default;
  };

  StatisticsFilter() = default;

  // The filter for the two combo texts; empty texts add no condition.
  static StatisticsFilter Build(const std::string& userText, const std::string& printerText);

  // The condition, "" when both texts are empty.
  const std::string& Condition() const { return condition_; }
  const std::vector<Parameter>& Parameters() const { return parameters_; }
  bool Empty() const { return condition_.empty(); }
  bool operator==(const StatisticsFilter&) const = default;

  // "SELECT * FROM <table>", " WHERE (<condition>)" when there is one, " ORDER BY Submitted ASC".
  std::string JobsStatement(const std::string& table) const;

  // " WHERE (<condition>)", or "" without a condition.
  std::string WherePart() const;

  // The colour-job restriction: " WHERE (dmColor='COLOR')" without a condition,
  // " WHERE (<condition> AND dmColor='COLOR')" with one.
  std::string ColourWherePart() const;

 private:
  std::string condition_;
  std::vector<Parameter> parameters_;
};

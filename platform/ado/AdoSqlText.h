// Reading a statement's text: its parameter markers, and whether it is a plain
// single-table SELECT whose result can be kept as a list of row ids.
#pragma once

#include <optional>
#include <string>
#include <vector>

class AdoSqlText {
 public:
  // The statement with every marker ("?" or ":name", outside quotes, brackets and
  // comments) replaced by "?N", N counting the parameters from 1; a name used twice
  // keeps its first number. Names lists the parameters in order, "" for a "?".
  struct Marked {
    std::string text;
    std::vector<std::string> names;
  };
  static Marked MarkParameters(const std::string& sql);

  // "SELECT <list> FROM <table> <rest>" with <list> "*" or plain column names and
  // <rest> empty or starting with WHERE, ORDER BY or LIMIT; no DISTINCT, grouping,
  // joins or compound selects at the top level.
  struct PlainSelect {
    std::string selectList;  // as written
    std::string table;       // as written (may be [bracketed])
    std::string rest;        // from WHERE / ORDER / LIMIT on, or ""
  };
  static std::optional<PlainSelect> AsPlainSelect(const std::string& sql);

  // A plain select's rest that ends in "ORDER BY <column> [ASC]" (one column, rising,
  // nothing after it): the part before ORDER BY (a WHERE clause or "") and the column.
  struct Ordered {
    std::string filter;
    std::string column;
  };
  static std::optional<Ordered> AsSingleAscendingOrder(const std::string& rest);
};

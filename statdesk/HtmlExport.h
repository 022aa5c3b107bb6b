// The HTML export of a job grid: an HTML 4.01 Transitional report page, "Tallivex
// Trel Report", with the kind of the table, the short date of the first record's
// Submitted, a header row of the visible columns' titles and one row per record of
// the query with their display texts. Every line ends with CR LF; the query is left
// on its last record. Cell values are HTML-escaped so that no database text becomes
// markup. The page declares iso-8859-1: the printable characters of Latin-1 are
// written as its bytes, all others (the controls U+0080 to U+009F included, which
// browsers would read as Windows-1252 letters) as numeric character references.
// The file is written whole or not at all; Exception on failure.
#pragma once

#include <string>
#include <vector>

#include "ExportColumns.h"

class TADOQuery;

class HtmlExport {
 public:
  // The web address of the product's site in the page's closing line.
  static constexpr const char* SiteAddress = "https://www.movrani.com/";

  static void Write(const std::string& path, const std::vector<ExportColumn>& columns, TADOQuery& query,
                    const std::string& kindText);

  // &, <, > and " as character references.
  static std::string Escape(const std::string& text);
  // UTF-8 text as iso-8859-1 bytes, U+0080 to U+009F and characters beyond it as "&#N;".
  static std::string Latin1(const std::string& text);
};

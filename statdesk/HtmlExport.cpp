/*
 * Writes the report page through ExportFile one line at a time, each line converted to iso-8859-1
 * text first. The query is walked once from its first record, giving the date and then one table
 * row per record.
 */
#include "HtmlExport.h"

#include <QString>

#include "ExportFile.h"
#include "TADOQuery.h"

std::string HtmlExport::Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte: only the four ASCII markup characters change, so UTF-8 sequences pass
  // through whole; "a<b" becomes "a&lt;b".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlExport::Latin1(const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  // Pure ASCII is returned as it came, without decoding.
  if (ascii) return text;
  std::string out;
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // U+00E9 becomes the single byte 0xE9; U+0100 becomes "&#256;".
  for (char32_t u : s.toUcs4()) {
    // U+0080 to U+009F as bytes would be read as Windows-1252 letters under the
    // iso-8859-1 label: references, as for everything beyond Latin-1.
    if (u < 0x80 || (u >= 0xA0 && u < 0x100))
      out += static_cast<char>(u);
    else
      out += "&#" + std::to_string(static_cast<uint32_t>(u)) + ";";
  }
  return out;
}

void HtmlExport::Write(const std::string& path, const std::vector<ExportColumn>& columns, TADOQuery& query,
                       const std::string& kindText) {
  ExportFile file(path);
  // Every line, titles and kind text included, passes through Latin1 before it is written with its
  // CR LF.
  const auto line = [&file](const std::string& text) { file.WriteLine(Latin1(text)); };
  // The page head and its two titles.
  line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"");
  line("\"http://www.w3.org/TR/html4/loose.dtd\">");
  line("<html>");
  line("<head>");
  line("<title>Tallivex Trel Report</title>");
  line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
  line("<style type=\"text/css\">");
  line("<!--");
  line(".style1 {");
  line("\tfont-size: large;");
  line("\tfont-weight: bold;");
  line("}");
  line(".style3 {color: #0000FF}");
  line(".style4 {color: #FF0000}");
  line("-->");
  line("</style>");
  line("</head>");
  line("<body>");
  line("<p align=\"center\" class=\"style1\">Tallivex Trel Report</p>");
  line("<p align=\"center\" class=\"style1\">" + kindText + "</p>");
  // The date of the first record.
  query.First();
  // Held for the rest of Write, across the date read and the row loop.
  const TADOQuery::SequentialRead walk(query);
  const std::string date = query.FieldByNumber(1)->AsDateTime().ShortDateText();
  line("<p align=\"center\" class=\"style1\">" + date + "</p>");
  // The header row.
  line("<table  border=\"1\">");
  line("<tr bgcolor=\"#99CCFF\">");
  for (const ExportColumn& c : columns) line("<td><div align=\"center\">" + c.Title + " </div></td>");
  line("</tr>");
  // One row per record.
  const std::vector<const TField*> fields = ExportColumns::FieldsOf(query, columns);
  const int records = query.RecordCount();
  // Runs RecordCount times from the first record and moves on after each row, which leaves the
  // query on its last record.
  for (int i = 0; i < records; ++i) {
    line("<tr>");
    for (const TField* f : fields)
      line("<td><div align=\"center\"><span class=\"style3\">" + Escape(ExportColumns::DisplayText(f)) +
           "</span></div></td>");
    line("</tr>");
    query.Next();
  }
  // The table's end and the credit line.
  line("</table>");
  line(std::string("<p align=\"center\" class=\"style3\">This page created by <a href=\"") + SiteAddress +
       "\" target=\"_blank\"><strong>Movra Tallivex Trel</strong></a>.  </p>");
  line("</body>");
  line("</html>");
  // Nothing reaches the path until here; an exception raised earlier leaves the path as it was.
  file.Commit();
}

/*
 * Reads an .xlsx workbook back into plain structs. Unzip finds the zip's end record, walks the
 * central directory and returns each entry's bytes, copied when stored and inflated otherwise.
 * Read then parses the shared strings and styles first, because sheet cells refer to both by
 * index. It takes the sheet names from workbook.xml and fills each sheet from the file matching
 * its position. Per sheet, it builds a cell with its style on `c`, then adds the value from a
 * following `v` or `t`, and records column widths and row heights on the way.
 */
#include "XlsxReader.h"

#include <QXmlStreamReader>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "TestEnv.h"

namespace {

// Little-endian read that throws when fewer than four bytes remain; bytes 01 02 00 00 give 513.
// The top byte is widened before shifting so that shifting by 24 cannot overflow an int.
uint32_t U32(const std::string& d, size_t at) {
  if (at + 4 > d.size()) throw std::runtime_error("zip: truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const std::string& d, size_t at) {
  if (at + 2 > d.size()) throw std::runtime_error("zip: truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Raw deflate, as zip entries hold it: negative window bits mean no zlib header. The output is
// pre-sized to the directory's uncompressed size, and a single Z_FINISH call must reach the stream
// end, so data needing more room than that also throws.
std::string Inflate(const std::string& data, size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zip: inflate");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("zip: bad deflate data");
  return out;
}

// Letters are read as base 26 and the digits after them as the row: "AB12" gives A=1, then
// 1*26+2=28, with row 12. An address without digits yields row 0.
int ColumnOf(const QString& address, int* row) {
  int col = 0, i = 0;
  while (i < address.size() && address[i].isLetter()) col = col * 26 + (address[i++].toUpper().unicode() - 'A' + 1);
  *row = address.mid(i).toInt();
  return col;
}

// One cellXfs entry with its font, border and number format already resolved; the defaults remain
// when an index points past the parsed tables.
struct Style {
  double size = 11;
  bool bold = false;
  std::string left, right, top, bottom;
  std::string numberFormat = "General";
};

// Fonts and borders are appended in document order, so their vector index equals the fontId and
// borderId that xf elements use. The current section is the last container opened, so xf elements
// under cellStyleXfs are skipped and only cellXfs yields styles. Format ids missing from numFmts
// become "builtin N", except id 0, which is preset to "General".
std::vector<Style> ReadStyles(const std::string& xml) {
  struct Font { double size = 11; bool bold = false; };
  struct Border { std::string left, right, top, bottom; };
  std::vector<Font> fonts;
  std::vector<Border> borders;
  std::vector<Style> styles;
  std::map<int, std::string> numberFormats{{0, "General"}};
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  QString section, edge;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      const QString n = r.name().toString();
      if (n == "fonts" || n == "borders" || n == "cellXfs" || n == "cellStyleXfs" || n == "numFmts") section = n;
      else if (section == "numFmts" && n == "numFmt")
        numberFormats[r.attributes().value("numFmtId").toInt()] = r.attributes().value("formatCode").toString().toStdString();
      else if (section == "fonts" && n == "font") fonts.emplace_back();
      else if (section == "fonts" && n == "b") fonts.back().bold = true;
      else if (section == "fonts" && n == "sz") fonts.back().size = r.attributes().value("val").toDouble();
      else if (section == "borders" && n == "border") borders.emplace_back();
      else if (section == "borders" && (n == "left" || n == "right" || n == "top" || n == "bottom")) {
        const std::string style = r.attributes().value("style").toString().toStdString();
        Border& b = borders.back();
        (n == "left" ? b.left : n == "right" ? b.right : n == "top" ? b.top : b.bottom) = style;
      } else if (section == "cellXfs" && n == "xf") {
        Style s;
        const int f = r.attributes().value("fontId").toInt();
        const int b = r.attributes().value("borderId").toInt();
        if (f < static_cast<int>(fonts.size())) s.size = fonts[f].size, s.bold = fonts[f].bold;
        if (b < static_cast<int>(borders.size()))
          s.left = borders[b].left, s.right = borders[b].right, s.top = borders[b].top, s.bottom = borders[b].bottom;
        const int id = r.attributes().value("numFmtId").toInt();
        s.numberFormat = numberFormats.count(id) ? numberFormats[id] : "builtin " + std::to_string(id);
        styles.push_back(s);
      }
    }
  }
  return styles;
}

// Each si starts an entry and every t inside it is appended, so a string split into several runs
// comes back joined.
std::vector<std::string> ReadSharedStrings(const std::string& xml) {
  std::vector<std::string> strings;
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == u"si") strings.emplace_back();
    if (r.isStartElement() && r.name() == u"t") strings.back() += r.readElementText().toStdString();
  }
  return strings;
}

}  // namespace

// The pointer refers into Cells and stays valid only while that map is not changed.
const XlsxCell* XlsxSheet::At(const std::string& address) const {
  auto it = Cells.find(address);
  return it == Cells.end() ? nullptr : &it->second;
}

std::string XlsxSheet::Text(const std::string& address) const {
  const XlsxCell* c = At(address);
  return c ? c->Text : std::string();
}

std::map<std::string, std::string> XlsxReader::Unzip(const std::string& path) {
  const std::string d = testenv::ReadFile(path);
  if (d.size() < 22) throw std::runtime_error("zip: too short");
  size_t eocd = std::string::npos;
  // Scans backward from the last offset where the 22-byte end record fits, so a trailing zip
  // comment is skipped.
  for (size_t i = d.size() - 22 + 1; i-- > 0;)
    if (U32(d, i) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) throw std::runtime_error("zip: no end record");
  const uint16_t entries = U16(d, eocd + 10);
  size_t at = U32(d, eocd + 16);
  std::map<std::string, std::string> files;
  for (uint16_t e = 0; e < entries; ++e) {
    if (U32(d, at) != 0x02014b50) throw std::runtime_error("zip: bad directory");
    const uint16_t method = U16(d, at + 10);
    const uint32_t packed = U32(d, at + 20), size = U32(d, at + 24);
    const uint16_t nameLen = U16(d, at + 28), extraLen = U16(d, at + 30), commentLen = U16(d, at + 32);
    const uint32_t local = U32(d, at + 42);
    const std::string name = d.substr(at + 46, nameLen);
    // Each central record is 46 fixed bytes plus its name, extra and comment lengths.
    at += 46 + nameLen + extraLen + commentLen;
    if (U32(d, local) != 0x04034b50) throw std::runtime_error("zip: bad local header");
    // The data offset uses the local header's own name and extra lengths, which may differ from
    // the central record's.
    const size_t data = local + 30 + U16(d, local + 26) + U16(d, local + 28);
    const std::string raw = d.substr(data, packed);
    // Method 0 is copied as is; any other method is inflated.
    files[name] = method == 0 ? raw : Inflate(raw, size);
  }
  return files;
}

std::vector<XlsxSheet> XlsxReader::Read(const std::string& path) {
  auto files = Unzip(path);
  const std::vector<std::string> strings = ReadSharedStrings(files["xl/sharedStrings.xml"]);
  const std::vector<Style> styles = ReadStyles(files["xl/styles.xml"]);
  std::vector<XlsxSheet> sheets;
  {
    QXmlStreamReader r(QByteArray::fromStdString(files["xl/workbook.xml"]));
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"sheet")
        sheets.push_back({r.attributes().value("name").toString().toStdString(), {}, {}, {}, 0, 0});
  }
  for (size_t i = 0; i < sheets.size(); ++i) {
    XlsxSheet& sheet = sheets[i];
    // The i-th sheet element is read from sheet(i+1).xml, matching by position rather than by
    // relationship id.
    QXmlStreamReader r(QByteArray::fromStdString(files["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"]));
    // These persist across elements, so a `v` or `t` is attached to the most recent `c`.
    QString address, type;
    int style = 0;
    while (!r.atEnd()) {
      r.readNext();
      if (!r.isStartElement()) continue;
      const auto a = r.attributes();
      if (r.name() == u"col") {
        for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
          sheet.ColumnWidths[c - 1] = a.value("width").toDouble();
      } else if (r.name() == u"row" && a.hasAttribute("ht")) {
        sheet.RowHeights[a.value("r").toInt() - 1] = a.value("ht").toDouble();
      } else if (r.name() == u"c") {
        address = a.value("r").toString();
        type = a.value("t").toString();
        style = a.value("s").toInt();
        XlsxCell cell;
        if (style < static_cast<int>(styles.size())) {
          const Style& s = styles[style];
          cell.FontSize = s.size, cell.Bold = s.bold;
          cell.Left = s.left, cell.Right = s.right, cell.Top = s.top, cell.Bottom = s.bottom;
          cell.NumberFormat = s.numberFormat;
        }
        sheet.Cells[address.toStdString()] = cell;
        int row = 0;
        const int col = ColumnOf(address, &row);
        // Cells A1 and C7 give Rows 7 and Columns 3.
        sheet.Rows = std::max(sheet.Rows, row);
        sheet.Columns = std::max(sheet.Columns, col);
      } else if (r.name() == u"v") {
        const QString v = r.readElementText();
        XlsxCell& cell = sheet.Cells[address.toStdString()];
        // A shared string index outside the table throws from at(). Only a missing type or "n"
        // counts as a number, so other typed values stay text only.
        cell.Text = type == "s" ? strings.at(static_cast<size_t>(v.toInt())) : v.toStdString();
        cell.IsNumber = type.isEmpty() || type == u"n";
        if (cell.IsNumber) cell.Number = v.toDouble();
      } else if (r.name() == u"t") {  // inline string
        sheet.Cells[address.toStdString()].Text = r.readElementText().toStdString();
      }
    }
    // A parse error anywhere in the sheet surfaces only here, after the loop has ended.
    if (r.hasError()) throw std::runtime_error("xlsx: " + r.errorString().toStdString());
  }
  return sheets;
}

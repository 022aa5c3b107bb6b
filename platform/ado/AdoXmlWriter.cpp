/*
 * Writes a query result to an XML file in ADO's rowset persistence layout, through a temporary
 * file beside the target that is renamed over it only after everything has been written and
 * synced. Write builds the schema from the columns, then asks readRow for each row index in order
 * and appends one element per row. Each non-null value goes through AppendValue, which picks its
 * text form from the column type and the value's variant alternative, and through AppendEscaped
 * for text. Output collects in a string that is written out each time it passes 1 MiB. PartialFile
 * owns the stream and deletes the temporary file on any way out that does not reach Commit.
 */
#include "AdoXmlWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Exception.h"

namespace {

// Only an ASCII letter or an underscore may come first, and then letters, digits, '-' and '.'. A
// colon is never accepted, and names that begin with "xml" in any case are refused, because XML
// reserves them.
bool IsXmlName(const std::string& n) {
  if (n.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(n[0])) return false;
  if (n.size() >= 3 && (n[0] | 0x20) == 'x' && (n[1] | 0x20) == 'm' && (n[2] | 0x20) == 'l') return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  return true;
}

// Length of a valid UTF-8 sequence at p, 0 when none starts there.
size_t Utf8Length(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4.
  // A continuation byte, or any byte from 0xF8 up, gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // A sequence cut short by the end of the string counts as invalid.
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // The lead bytes 0xC0 and 0xC1 can only encode values that fit in one byte, so they are refused.
  if (n == 2 && c < 0xC2) return 0;
  return n;
}

// Attribute text: reserved characters as entities, tab and line breaks as character
// references (so that a reader keeps them), other control characters and bytes that
// are no UTF-8 replaced, as XML 1.0 cannot carry them.
void AppendEscaped(std::string& out, const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = p[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\t': out += "&#x9;"; ++i; continue;
      case '\n': out += "&#xA;"; ++i; continue;
      case '\r': out += "&#xD;"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      // Other control characters below 0x20 become '?', because XML 1.0 cannot hold them, not even
      // as character references.
      out += '?';
      ++i;
      continue;
    }
    size_t len = Utf8Length(p + i, n - i);
    if (len == 0) {
      // Each byte that starts no valid sequence becomes U+FFFD, and scanning goes on at the next
      // byte. For example, a lone 0xE9 becomes one replacement character.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(s, i, len);
    i += len;
  }
}

std::string Number(double d) {
  // NaN and the infinities have no number form here, so they are written as 0.
  if (!std::isfinite(d)) return "0";
  char buf[64];
  // to_chars without a format gives the shortest text that reads back as the same double; for
  // example, 0.1 gives "0.1".
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Each known column type maps to fixed dt and rs attributes. Strings and unknown types use the
// column size as maxLength, or 255 when the size is not positive.
std::string DataType(const AdoColumn& c) {
  switch (c.type) {
    case ftSmallint: return "dt:type='i2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'";
    case ftInteger: return "dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'";
    case ftLargeint: return "dt:type='i8' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'";
    case ftFloat: return "dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'";
    case ftCurrency: return "dt:type='number' rs:dbtype='currency' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'";
    case ftBoolean: return "dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'";
    case ftDateTime: return "dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16' rs:fixedlength='true'";
    case ftGuid: return "dt:type='uuid' dt:maxLength='16' rs:fixedlength='true'";
    case ftMemo: return "dt:type='string' dt:maxLength='536870910' rs:long='true'";
    case ftBlob: return "dt:type='bin.hex' dt:maxLength='1073741823' rs:long='true'";
    case ftWideString:
    case ftUnknown:
    default: return "dt:type='string' dt:maxLength='" + std::to_string(c.size > 0 ? c.size : 255) + "'";
  }
}

void AppendValue(std::string& out, const AdoColumn& c, const TField* f, const TFieldValue& v) {
  switch (c.type) {
    case ftDateTime: {
      // A date held as text is rewritten in ISO form when it parses as ISO text, and is otherwise
      // written escaped as it stands.
      if (auto* s = std::get_if<std::string>(&v)) {
        if (auto dt = TDateTime::FromIsoText(*s)) {
          out += dt->IsoText('T');
          return;
        }
        AppendEscaped(out, *s);
        return;
      }
      out += f->DateTimeOf(v).IsoText('T');
      return;
    }
    case ftBoolean: {
      double d = 0;
      try {
        // When FloatOf throws, d stays 0, so a value that cannot be read is written as False.
        d = f->FloatOf(v);
      } catch (const Exception&) {
      }
      out += d != 0 ? "True" : "False";
      return;
    }
    case ftBlob: {
      static const char* hex = "0123456789abcdef";
      // Each blob byte becomes two lowercase hex digits, high nibble first; for example, 0x3A
      // gives "3a".
      const std::string& bytes = std::holds_alternative<TBlobValue>(v) ? std::get<TBlobValue>(v).Bytes
                                 : std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                                                                          : std::string();
      for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      // A value that is neither a blob nor a string is written through StringOf instead of as hex.
      if (!std::holds_alternative<TBlobValue>(v) && !std::holds_alternative<std::string>(v))
        out += f->StringOf(v);
      return;
    }
    default: break;
  }
  // For all other column types, integers are written in decimal, doubles through Number, and text
  // and blob bytes escaped.
  if (auto* n = std::get_if<int64_t>(&v)) {
    out += std::to_string(*n);
  } else if (auto* d = std::get_if<double>(&v)) {
    out += Number(*d);
  } else if (auto* s = std::get_if<std::string>(&v)) {
    AppendEscaped(out, *s);
  } else if (auto* b = std::get_if<TBlobValue>(&v)) {
    AppendEscaped(out, b->Bytes);
  }
}

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t ProcessUmask() {
  // Reads the octal Umask line from the process status file. The mask falls back to 022 when the
  // file cannot be opened or has no such line.
  FILE* f = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!f) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Umask:", 6) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
      break;
    }
  std::fclose(f);
  return mask;
}

// The file being written under its temporary name: closed once and removed when the
// save ends without Commit, however it ends (a write error, a row that cannot be read).
class PartialFile {
 public:
  PartialFile(const std::string& path, FILE* out, std::string tmp) : path_(path), out_(out), tmp_(std::move(tmp)) {}
  // Closes the stream if Commit has not, and deletes the temporary file unless Commit cleared its
  // name.
  ~PartialFile() {
    if (out_) std::fclose(out_);
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  [[noreturn]] void Fail(int error) const {
    throw Exception(path_ + ": the XML file cannot be written (" + std::strerror(error) + ")");
  }
  void Write(const std::string& bytes) {
    errno = 0;
    // errno is set to 0 first, so a short write that sets no errno is still reported, as EIO.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) Fail(errno ? errno : EIO);
  }
  // Flushes, closes and renames the file onto the path.
  void Commit() {
    // The data is synced to disk before the rename, so the path never names a file whose contents
    // are not yet stored.
    if (std::fflush(out_) != 0 || ::fsync(fileno(out_)) != 0) Fail(errno);
    // out_ is cleared before fclose, so the destructor does not close the stream a second time
    // even when fclose fails.
    FILE* out = std::exchange(out_, nullptr);
    if (std::fclose(out) != 0) Fail(errno);
    ::chmod(tmp_.c_str(), 0666 & ~ProcessUmask());  // as a file created the ordinary way
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) Fail(errno);
    // With the name cleared, the destructor leaves the renamed file alone.
    tmp_.clear();
  }

 private:
  std::string path_;
  FILE* out_;
  std::string tmp_;
};

}  // namespace

void AdoXmlWriter::Write(const std::string& path, const std::vector<AdoColumn>& columns,
                         const std::vector<const TField*>& fields, int rowCount, const RowReader& readRow) {
  if (path.empty()) throw Exception("No file name is given for the XML save");
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the path is itself deleted. A folder is
  // refused.
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw Exception(path + ": is a folder; the XML file cannot be written");
    if (unlink(path.c_str()) != 0)
      throw Exception(path + ": the existing file cannot be deleted (" + std::strerror(errno) + ")");
  }
  // mkstemp writes a unique suffix over the six X's in the char array, and the final name is read
  // back from it.
  std::string tmp = path + ".partial-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw Exception(path + ": the XML file cannot be written (" + std::strerror(errno) + ")");
  tmp = name.data();
  FILE* out = fdopen(fd, "wb");
  // PartialFile does not own the descriptor or the file yet, so both are closed and deleted by
  // hand here.
  if (!out) {
    const int error = errno;
    close(fd);
    unlink(tmp.c_str());
    throw Exception(path + ": the XML file cannot be written (" + std::strerror(error) + ")");
  }
  PartialFile file(path, out, tmp);

  // attr holds each column's attribute name for the row elements: either the column's own name or
  // "cN".
  std::vector<std::string> attr(columns.size());
  std::string buf;
  buf += "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
         "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
         "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
         "\txmlns:z='#RowsetSchema'>\n"
         "<s:Schema id='RowsetSchema'>\n"
         "\t<s:ElementType name='row' content='eltOnly'>\n";
  for (size_t i = 0; i < columns.size(); ++i) {
    const AdoColumn& c = columns[i];
    buf += "\t\t<s:AttributeType name='";
    if (IsXmlName(c.name)) {
      attr[i] = c.name;
      buf += c.name + "'";
    } else {
      // Example: a column "Unit price" at index 3 becomes the attribute c3, with rs:name='Unit
      // price'.
      attr[i] = "c" + std::to_string(i);
      buf += attr[i] + "' rs:name='";
      AppendEscaped(buf, c.name);
      buf += "'";
    }
    buf += " rs:number='" + std::to_string(i + 1) + "'";
    if (c.nullable) buf += " rs:nullable='true'";
    buf += ">\n\t\t\t<s:datatype " + DataType(c);
    if (!c.nullable) buf += " rs:maybenull='false'";
    buf += "/>\n\t\t</s:AttributeType>\n";
  }
  buf += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";

  for (int r = 0; r < rowCount; ++r) {
    try {
      const std::vector<TFieldValue>& row = readRow(r);
      buf += "\t<z:row";
      // Null values are left out, since in this layout a missing attribute stands for null. A row
      // shorter than the column list writes only the values it has.
      for (size_t i = 0; i < columns.size() && i < row.size(); ++i) {
        if (IsNullValue(row[i])) continue;
        buf += ' ';
        buf += attr[i];
        buf += "='";
        AppendValue(buf, columns[i], fields[i], row[i]);
        buf += '\'';
      }
      buf += "/>\n";
    } catch (const Exception& e) {
      throw Exception(path + ": the XML file cannot be written (" + e.Message() + ")");
    }
    // The buffer is written out once it passes 1 MiB (1 << 20 bytes), which bounds memory on large
    // results.
    if (buf.size() > (1 << 20)) {
      file.Write(buf);
      buf.clear();
    }
  }
  buf += "</rs:data>\n</xml>\n";
  file.Write(buf);
  // Commit runs only after the closing tags have been written, so only a complete file is renamed
  // onto the path.
  file.Commit();
}

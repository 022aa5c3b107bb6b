/*
 * Converts registry text between bytes and blocks. Parse picks the encoding from a byte-order
 * mark. ParseText then splits the lines, checks that every line is UTF-8 text and requires the
 * header on the first line. It turns key lines into RegBlock entries and the value lines under
 * them into Value records. Parse relabels a fault on an unfinished last line as CutShort. Format
 * writes blocks that Parse reads back to the same values.
 */
#include "RegText.h"

#include <cctype>
#include <cstdio>

#include "Exception.h"
#include "Utf8.h"

namespace registry {

namespace {

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what,
                       RegTextFault fault = RegTextFault::NotASetting) {
  throw RegTextError(source, line, what, fault);
}

// The offset of the first byte that does not belong to well-formed UTF-8, or npos.
size_t FirstBadUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes C2–DF open two-byte sequences, E0–EF three-byte ones and F0–F4 four-byte ones.
    // C0, C1, F5 and above, and stray continuation bytes fail at once.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >> 4) == 0xE ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    // The sequence needs bytes i through i + extra, so a lone C3 as the last byte gives i + 1 ==
    // size and its offset is returned.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return i;
    uint32_t cp = c & (0x3F >> extra);
    // Each continuation byte adds six bits. E2 82 AC builds 0x20AC, while E0 80 80 builds 0, which
    // the check below rejects as over-long.
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Over-long forms, surrogates and values past U+10FFFF are not text.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return i;
    i += static_cast<size_t>(extra) + 1;
  }
  return std::string::npos;
}

// Decodes UTF-8 into code points; invalid sequences become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> cps;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Looser than FirstBadUtf8: there is no check for over-long forms or surrogates. A bad lead,
    // or a sequence that runs past the end or meets a non-continuation byte, yields one U+FFFD and
    // moves on by a single byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      cps.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      cps.push_back(0xFFFD);
      ++i;
      continue;
    }
    cps.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return cps;
}

std::string Utf16BytesToUtf8(const std::vector<uint8_t>& bytes) {
  std::string out;
  size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      uint32_t u2 = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (u2 >= 0xDC00 && u2 < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

std::vector<uint8_t> Utf8ToUtf16Bytes(const std::string& s) {
  std::vector<uint8_t> out;
  for (uint32_t cp : DecodeUtf8(s)) {
    auto put = [&](uint32_t u) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    };
    // 0x1F600 less 0x10000 is 0xF600; its top ten bits give D83D and its low ten bits give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool StartsNoCase(const std::string& s, size_t pos, const char* prefix) {
  for (size_t k = 0; prefix[k]; ++k) {
    if (pos + k >= s.size()) return false;
    if (std::tolower(static_cast<unsigned char>(s[pos + k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
      return false;
  }
  return true;
}

// Reads a quoted text starting at s[*pos] == '"'; leaves *pos after the closing quote.
bool ReadQuoted(const std::string& s, size_t* pos, std::string* out, std::string* error) {
  size_t i = *pos + 1;
  out->clear();
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
        *error = "bad escape in quoted text";
        return false;
      }
      out->push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  *error = "quoted text not closed";
  return false;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Bytes are compared unsigned, so UTF-8 bytes of 0x80 and up are not controls, but tab, CR and LF
// are.
bool HasControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// Writes "prefix" followed by the bytes as hex, wrapped like the registry editor does:
// a line is broken after a comma once it reaches 77 columns, the next line starts with
// two blanks.
std::string HexLine(const std::string& prefix, const std::vector<uint8_t>& data, const std::string& eol) {
  std::string out = prefix;
  size_t col = prefix.size();
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
    if (i + 1 == data.size()) break;
    out.push_back(',');
    col += 3;
    // col counts each byte with its comma as three columns and ignores the backslash. With a
    // 15-column prefix, col reaches 15 + 3 × 21 = 78 after the 21st byte, so that line holds 21
    // bytes; each later line starts at 2 and breaks after 25 bytes.
    if (col >= 77) {
      out += "\\" + eol + "  ";
      col = 2;
    }
  }
  return out;
}

}  // namespace

std::string RegText::ToUtf16Le(const std::string& utf8) {
  std::vector<uint8_t> b = Utf8ToUtf16Bytes(utf8);
  std::string out = "\xFF\xFE";
  out.append(reinterpret_cast<const char*>(b.data()), b.size());
  return out;
}

std::string RegText::FromUtf16Le(const std::string& bytes, const std::string& source) {
  size_t start = (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                  static_cast<unsigned char>(bytes[1]) == 0xFE)
                     ? 2
                     : 0;
  if ((bytes.size() - start) % 2 != 0) {
    // Cut inside a character: the fault is on the last line.
    std::vector<uint8_t> even(bytes.begin() + static_cast<long>(start), bytes.end() - 1);
    std::string text = Utf16BytesToUtf8(even);
    int lines = 1;
    for (char c : text) lines += c == '\n';
    throw RegTextError(source, lines, "UTF-16 text of odd length", RegTextFault::CutShort);
  }
  std::vector<uint8_t> b(bytes.begin() + static_cast<long>(start), bytes.end());
  return Utf16BytesToUtf8(b);
}

namespace {
std::vector<RegBlock> ParseText(const std::string& text, const std::string& source);
}  // namespace

std::vector<RegBlock> RegText::Parse(const std::string& bytes, const std::string& source) {
  std::string text;
  // Only a UTF-16LE mark selects UTF-16, a UTF-8 mark is dropped, and anything else is read as
  // UTF-8. FromUtf16Le runs outside the try, so its error passes through unchanged.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = FromUtf16Le(bytes, source);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
  } else {
    text = bytes;
  }

  try {
    return ParseText(text, source);
  } catch (const RegTextError& e) {
    // A fault on the last line, which no line end finishes: the text was cut there.
    int lines = 1;
    // Counted the way ParseText splits the text, one more than the line breaks, so a fault on the
    // last line has Line() == lines.
    for (char c : text) lines += c == '\n';
    const bool unfinished = !text.empty() && text.back() != '\n' && e.Line() == lines;
    if (!unfinished || e.Fault() == RegTextFault::CutShort) throw;
    // A NUL stays bytes that are not text; a character cut at the end is the cut.
    if (e.Fault() == RegTextFault::NotText && text.find('\0', text.rfind('\n') + 1) != std::string::npos) throw;
    throw RegTextError(e.Source(), e.Line(), e.What(), RegTextFault::CutShort);
  }
}

namespace {

std::vector<RegBlock> ParseText(const std::string& text, const std::string& source) {
  std::vector<std::string> lines;
  size_t p = 0;
  // Using <= and keeping the final piece even when it is empty means that text ending in '\n' gets
  // an empty last line. Empty text gets one empty line, so lines is never empty.
  while (p <= text.size()) {
    size_t nl = text.find('\n', p);
    std::string line = text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    p = nl + 1;
  }

  // Every line is checked as text before any is parsed, so a NUL or bad byte is reported even when
  // an earlier line has a format fault.
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    if (lines[i].find('\0') != std::string::npos)
      Fail(source, lineNo, "NUL character in text (not UTF-8 or UTF-16LE with BOM)", RegTextFault::NotText);
    if (size_t bad = FirstBadUtf8(lines[i]); bad != std::string::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(lines[i][bad]));
      Fail(source, lineNo, std::string("byte ") + hex + " is not UTF-8 text", RegTextFault::NotText);
    }
  }

  std::vector<RegBlock> blocks;
  bool headerSeen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineNo = static_cast<int>(i) + 1;
    std::string line = Trim(lines[i]);
    if (!headerSeen) {
      // The header is compared after trimming, and REGEDIT4 is accepted too. Nothing, not even a
      // blank or comment line, may come before it.
      if (line == RegText::kHeader || line == "REGEDIT4") {
        headerSeen = true;
        continue;
      }
      Fail(source, lineNo, std::string("expected \"") + RegText::kHeader + "\"", RegTextFault::NoHeader);
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A line starting with '[' that passes this check has at least two characters for the substr
      // below. "[]" and "[-]" both reach the empty-name check.
      if (line.back() != ']') Fail(source, lineNo, "key line without closing \"]\"");
      RegBlock block;
      block.line = lineNo;
      std::string inner = line.substr(1, line.size() - 2);
      if (!inner.empty() && inner[0] == '-') {
        block.removeKey = true;
        inner = inner.substr(1);
      }
      if (inner.empty()) Fail(source, lineNo, "empty key name");
      block.fullPath = inner;
      blocks.push_back(block);
      continue;
    }
    if (line[0] != '"' && line[0] != '@') Fail(source, lineNo, "not a key, value or comment line");
    if (blocks.empty()) Fail(source, lineNo, "value before the first key");
    RegBlock& block = blocks.back();
    if (block.removeKey) Fail(source, lineNo, "value inside a key that is being deleted");

    Value v;
    size_t pos = 0;
    std::string err;
    // Both '@' and a quoted empty name leave v.name empty, which Format writes back as "@".
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, &pos, &v.name, &err)) {
      Fail(source, lineNo, err);
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') Fail(source, lineNo, "\"=\" missing after the value name");
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::string rest = line.substr(pos);

    if (rest == "-") {
      block.removedValues.push_back(v.name);
      continue;
    }
    if (!rest.empty() && rest[0] == '"') {
      size_t q = 0;
      if (!ReadQuoted(rest, &q, &v.text, &err)) Fail(source, lineNo, err);
      if (!Trim(rest.substr(q)).empty()) Fail(source, lineNo, "text after the closing quote");
      v.type = ValueType::String;
      block.values.push_back(v);
      continue;
    }
    if (StartsNoCase(rest, 0, "dword:")) {
      std::string digits = Trim(rest.substr(6));
      // At most eight digits keep the value within 32 bits, so "dword:FFFFFFFF" gives 0xFFFFFFFF.
      // Case is ignored in the prefix and the digits.
      if (digits.empty() || digits.size() > 8) Fail(source, lineNo, "dword needs 1 to 8 hex digits");
      uint32_t value = 0;
      for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(source, lineNo, "bad hex digit in dword");
        value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                      ? c - '0'
                                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
      }
      v.type = ValueType::DWord;
      v.dword = value;
      block.values.push_back(v);
      continue;
    }
    if (StartsNoCase(rest, 0, "hex")) {
      size_t colon = rest.find(':');
      if (colon == std::string::npos) Fail(source, lineNo, "\":\" missing after hex");
      // An optional "(N)" in hex sits between "hex" and ':'; with none, the type is 3, bytes.
      // "hex(a)" parses as 10, which no branch below takes.
      std::string kind = rest.substr(3, colon - 3);
      int regType = 3;
      if (!kind.empty()) {
        if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') Fail(source, lineNo, "bad hex type");
        std::string t = kind.substr(1, kind.size() - 2);
        char* end = nullptr;
        long parsed = std::strtol(t.c_str(), &end, 16);
        if (t.empty() || *end != '\0') Fail(source, lineNo, "bad hex type");
        regType = static_cast<int>(parsed);
      }
      std::string data = rest.substr(colon + 1);
      // Continuation lines end with a backslash.
      bool continuedToTheEnd = false;
      // Each trailing backslash pulls in the next line, trimmed, and advances i so the outer loop
      // skips it. Faults in the joined data keep the value line's number.
      while (!Trim(data).empty() && Trim(data).back() == '\\') {
        data = Trim(data);
        data.pop_back();
        if (i + 1 >= lines.size())
          Fail(source, lineNo, "hex data continues past the end of the file", RegTextFault::CutShort);
        data += Trim(lines[++i]);
        // Set when the last line pulled in is the file's last, so a bad or dangling byte there is
        // reported as CutShort.
        continuedToTheEnd = i + 1 == lines.size();
      }
      // Data that goes on into the file's last line and is not whole there was cut.
      const RegTextFault dataFault = continuedToTheEnd ? RegTextFault::CutShort : RegTextFault::NotASetting;
      std::vector<uint8_t> out;
      size_t k = 0;
      while (k < data.size()) {
        while (k < data.size() && (data[k] == ' ' || data[k] == '\t')) ++k;
        if (k >= data.size()) break;
        size_t comma = data.find(',', k);
        std::string tok = Trim(data.substr(k, comma == std::string::npos ? std::string::npos : comma - k));
        // Each token is one or two hex digits: "a" reads as 0x0A, and the empty token in "01,,02"
        // fails.
        if (tok.size() < 1 || tok.size() > 2 || !std::isxdigit(static_cast<unsigned char>(tok[0])) ||
            (tok.size() == 2 && !std::isxdigit(static_cast<unsigned char>(tok[1]))))
          Fail(source, lineNo, "bad byte \"" + tok + "\" in hex data", dataFault);
        out.push_back(static_cast<uint8_t>(std::strtoul(tok.c_str(), nullptr, 16)));
        if (comma == std::string::npos) break;
        k = comma + 1;
        if (Trim(data.substr(k)).empty()) Fail(source, lineNo, "hex data ends with a comma", dataFault);
      }
      // Trailing 00 00 pairs are dropped before decoding, so 41,00,00,00 gives "A". This matches
      // the terminator that Format adds.
      if (regType == 1 || regType == 2) {
        while (out.size() >= 2 && out[out.size() - 1] == 0 && out[out.size() - 2] == 0) out.resize(out.size() - 2);
        v.type = ValueType::String;
        v.text = Utf16BytesToUtf8(out);
      } else if (regType == 4 && out.size() == 4) {
        v.type = ValueType::DWord;
        v.dword = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
      } else if (regType == 0 || regType == 3) {
        v.type = ValueType::Binary;
        v.binary = out;
      } else {
        Fail(source, lineNo, "value type hex(" + kind.substr(1, kind.size() - 2) + ") is not supported");
      }
      block.values.push_back(v);
      continue;
    }
    Fail(source, lineNo, "unknown value data \"" + rest.substr(0, 20) + "\"");
  }
  if (!headerSeen) Fail(source, 1, std::string("expected \"") + RegText::kHeader + "\"", RegTextFault::NoHeader);
  return blocks;
}

}  // namespace

std::string RegText::Format(const std::vector<RegBlock>& blocks, const std::string& eol) {
  std::string out = std::string(kHeader) + eol + eol;
  for (const RegBlock& b : blocks) {
    out += (b.removeKey ? "[-" : "[") + b.fullPath + "]" + eol;
    for (const Value& v : b.values) {
      std::string name = v.name.empty() ? "@" : Quote(v.name);
      switch (v.type) {
        case ValueType::String:
          // A control byte forces hex(1): the UTF-16LE bytes plus a 00 00 terminator, which Parse
          // strips again, so each value stays on one line.
          if (HasControl(v.text)) {
            std::vector<uint8_t> bytes = Utf8ToUtf16Bytes(v.text);
            bytes.push_back(0);
            bytes.push_back(0);
            out += HexLine(name + "=hex(1):", bytes, eol);
          } else {
            out += name + "=" + Quote(v.text);
          }
          break;
        case ValueType::DWord: {
          char buf[16];
          // Eight lowercase hex digits, which Parse reads back regardless of case.
          std::snprintf(buf, sizeof buf, "%08x", v.dword);
          out += name + "=dword:" + buf;
          break;
        }
        case ValueType::Binary:
          out += HexLine(name + "=hex:", v.binary, eol);
          break;
      }
      out += eol;
    }
    for (const std::string& n : b.removedValues) out += (n.empty() ? "@" : Quote(n)) + "=-" + eol;
    out += eol;
  }
  return out;
}

}  // namespace registry

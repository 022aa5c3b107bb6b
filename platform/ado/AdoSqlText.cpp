/*
 * Scans SQL text with a small lexer that steps over quoted strings, bracketed names and comments
 * as whole units. MarkParameters walks the raw text character by character to renumber its
 * markers. AsPlainSelect and AsSingleAscendingOrder work on the token list from Tokens, where each
 * token carries its offset in the text and its parenthesis depth. The offset lets clauses be cut
 * out of the original text, and the depth lets keywords be checked only at the top level. Keywords
 * are compared after Upper, so their case never matters.
 */
#include "AdoSqlText.h"

#include <QString>

#include <cctype>
#include <map>

namespace {

// Any byte with the high bit set counts as a letter, so UTF-8 letters from other scripts can start
// or continue a name.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Position after a quoted part, a bracketed name or a comment starting at i; i when none starts there.
size_t SkipQuoted(const std::string& s, size_t i) {
  char c = s[i];
  if (c == '\'' || c == '"' || c == '`') {
    size_t p = i + 1;
    while (p < s.size()) {
      if (s[p] == c) {
        // A doubled quote character inside the part stands for one quote and does not end it, as
        // in 'it''s'.
        if (p + 1 < s.size() && s[p + 1] == c) {
          p += 2;
          continue;
        }
        return p + 1;
      }
      ++p;
    }
    // A quote that is never closed runs to the end of the text.
    return s.size();
  }
  if (c == '[') {
    size_t p = s.find(']', i + 1);
    return p == std::string::npos ? s.size() : p + 1;
  }
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    size_t p = s.find('\n', i);
    return p == std::string::npos ? s.size() : p + 1;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
    size_t p = s.find("*/", i + 2);
    return p == std::string::npos ? s.size() : p + 2;
  }
  return i;
}

// The offset of the token's first character, and the parenthesis depth around it. "(" and ")" both
// carry the depth outside themselves, because depth is raised after "(" is pushed and lowered
// before ")" is pushed.
struct Token {
  std::string text;
  size_t begin;
  int depth;
};

std::vector<Token> Tokens(const std::string& s) {
  std::vector<Token> out;
  int depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    size_t q = SkipQuoted(s, i);
    if (q != i) {
      // Comments are dropped, while a quoted string or a bracketed name becomes a single token.
      if (s[i] != '-' && s[i] != '/') out.push_back({s.substr(i, q - i), i, depth});
      i = q;
      continue;
    }
    if (IsIdentStart(c)) {
      size_t p = i;
      while (p < s.size() && IsIdentChar(s[p])) ++p;
      out.push_back({s.substr(i, p - i), i, depth});
      i = p;
      continue;
    }
    if (c == '(') {
      out.push_back({"(", i, depth});
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      // An unmatched ")" makes depth negative, and tokens after it then fail every depth == 0
      // test.
      --depth;
      out.push_back({")", i, depth});
      ++i;
      continue;
    }
    // Every other character is a token of its own, such as ",", "*", ";" or "=", so "<=" gives two
    // tokens.
    out.push_back({std::string(1, c), i, depth});
    ++i;
  }
  return out;
}

// Qt upper-cases the whole of Unicode, not only ASCII letters.
std::string Upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

bool IsName(const std::string& t) {
  if (t.empty()) return false;
  if (t[0] == '[' || t[0] == '"' || t[0] == '`') return true;
  return IsIdentStart(t[0]);
}

}  // namespace

AdoSqlText::Marked AdoSqlText::MarkParameters(const std::string& sql) {
  Marked m;
  // Names are keyed in upper case, so :Id and :ID share one number.
  std::map<std::string, int> byName;  // upper-cased name -> number
  size_t i = 0;
  while (i < sql.size()) {
    size_t q = SkipQuoted(sql, i);
    if (q != i) {
      m.text.append(sql, i, q - i);
      i = q;
      continue;
    }
    char c = sql[i];
    if (c == '?') {
      // "?" possibly followed by digits (already numbered) is one positional marker
      size_t p = i + 1;
      while (p < sql.size() && std::isdigit(static_cast<unsigned char>(sql[p]))) ++p;
      // Each "?" gets a new number, and digits already after it are dropped. Example: "a = ?5 AND
      // b = :x OR c = :X" becomes "a = ?1 AND b = ?2 OR c = ?2", with names "" and "x".
      m.names.push_back("");
      m.text += "?" + std::to_string(m.names.size());
      i = p;
      continue;
    }
    // A colon right after another colon does not start a marker, so "::name" is copied as it
    // stands.
    if (c == ':' && i + 1 < sql.size() && IsIdentStart(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
      size_t p = i + 1;
      while (p < sql.size() && IsIdentChar(sql[p])) ++p;
      std::string name = sql.substr(i + 1, p - i - 1);
      std::string key = Upper(name);
      auto it = byName.find(key);
      int number;
      if (it == byName.end()) {
        m.names.push_back(name);
        number = static_cast<int>(m.names.size());
        byName[key] = number;
      } else {
        number = it->second;
      }
      m.text += "?" + std::to_string(number);
      i = p;
      continue;
    }
    m.text += c;
    ++i;
  }
  return m;
}

std::optional<AdoSqlText::PlainSelect> AdoSqlText::AsPlainSelect(const std::string& sql) {
  std::vector<Token> t = Tokens(sql);
  // Fewer than four tokens cannot hold SELECT, a list, FROM and a table.
  if (t.size() < 4 || Upper(t[0].text) != "SELECT") return std::nullopt;
  size_t i = 1;
  // select list: "*" or names separated by commas
  size_t listBegin = t[i].begin;
  if (t[i].text == "*") {
    ++i;
  } else {
    while (true) {
      if (i >= t.size() || !IsName(t[i].text)) return std::nullopt;
      std::string u = Upper(t[i].text);
      // These keywords make the statement not plain. FROM can only be met here as an empty item
      // after a comma, as in "SELECT a, FROM t".
      if (u == "DISTINCT" || u == "ALL" || u == "TOP" || u == "FROM") return std::nullopt;
      if (i + 1 < t.size() && t[i + 1].text == "(") return std::nullopt;  // a function call
      ++i;
      // Only bare names are allowed. An alias or a qualified name leaves a token other than a
      // comma or FROM here, and the statement is refused.
      if (i < t.size() && t[i].text == ",") {
        ++i;
        continue;
      }
      break;
    }
  }
  if (i >= t.size() || Upper(t[i].text) != "FROM") return std::nullopt;
  // The list is cut from the original text up to FROM's offset, so it keeps its spacing and
  // quoting; trailing spaces are trimmed below.
  size_t listEnd = t[i].begin;
  ++i;
  if (i >= t.size() || !IsName(t[i].text)) return std::nullopt;
  PlainSelect ps;
  ps.selectList = sql.substr(listBegin, listEnd - listBegin);
  while (!ps.selectList.empty() && std::isspace(static_cast<unsigned char>(ps.selectList.back())))
    ps.selectList.pop_back();
  ps.table = t[i].text;
  ++i;
  if (i < t.size()) {
    std::string u = Upper(t[i].text);
    // A semicolon directly after the table is accepted, and rest then holds just that semicolon.
    if (u != "WHERE" && u != "ORDER" && u != "LIMIT" && t[i].text != ";") return std::nullopt;
    ps.rest = sql.substr(t[i].begin);
  }
  // Depth is checked so that keywords inside parentheses, such as in a subquery in the WHERE
  // clause, do not refuse the statement.
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k].depth != 0) continue;
    std::string u = Upper(t[k].text);
    if (u == "GROUP" || u == "HAVING" || u == "UNION" || u == "INTERSECT" || u == "EXCEPT" || u == "JOIN" ||
        u == "WINDOW")
      return std::nullopt;
  }
  return ps;
}

std::optional<AdoSqlText::Ordered> AdoSqlText::AsSingleAscendingOrder(const std::string& rest) {
  std::vector<Token> t = Tokens(rest);
  while (!t.empty() && t.back().text == ";") t.pop_back();
  size_t n = t.size();
  // Example: "WHERE a > 1 ORDER BY id ASC;" loses the semicolon and ASC, ends in ORDER BY id, and
  // gives the filter "WHERE a > 1" and the column "id".
  if (n >= 1 && Upper(t[n - 1].text) == "ASC") --n;
  if (n < 3 || !IsName(t[n - 1].text) || Upper(t[n - 2].text) != "BY" || Upper(t[n - 3].text) != "ORDER" ||
      t[n - 3].depth != 0)
    return std::nullopt;
  const std::string column = t[n - 1].text;
  const std::string u = Upper(column);
  // A keyword in the column's place means the clause is not a single column name.
  if (u == "ASC" || u == "DESC" || u == "BY" || u == "COLLATE") return std::nullopt;
  // Every top-level token before the final ORDER BY is checked, so that only a filter can come
  // before it, and not a second ORDER, a LIMIT or an OFFSET.
  for (size_t k = 0; k + 3 < n; ++k) {
    std::string w = Upper(t[k].text);
    if (t[k].depth == 0 && (w == "ORDER" || w == "LIMIT" || w == "OFFSET")) return std::nullopt;
  }
  Ordered o;
  o.filter = rest.substr(0, t[n - 3].begin);
  while (!o.filter.empty() && std::isspace(static_cast<unsigned char>(o.filter.back()))) o.filter.pop_back();
  o.column = column;
  return o;
}

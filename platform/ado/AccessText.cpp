/*
 * Compares and matches UTF-8 text without case, as Access does: text is decoded code point by code
 * point, and each point is folded (ASCII by hand, the rest by Qt's case folding) before it is
 * compared. Install puts CollateNoCase on a SQLite handle as NOCASE and LikeFunction as both
 * like() forms. Compare, Fold and Like use the same decoding and folding, so the three agree with
 * each other. LikeFunction keeps the folded pattern as auxiliary data of the call, so a constant
 * pattern is folded once.
 */
#include "AccessText.h"

#include <sqlite3.h>

#include <QChar>

#include <string>
#include <vector>

#include "Exception.h"
#include "Utf8.h"

namespace {

// Next code point of UTF-8 text; a byte that starts no valid sequence stands for itself.
char32_t NextCodePoint(std::string_view s, size_t* pos) {
  unsigned char c = static_cast<unsigned char>(s[*pos]);
  if (c < 0x80) {
    ++*pos;
    return c;
  }
  // The lead byte gives the sequence length: 0xC0 to 0xDF takes 1 more byte, 0xE0 to 0xEF takes 2,
  // 0xF0 and above take 3; a continuation byte (0x80 to 0xBF) gives 0 and is treated as a lone
  // byte.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra == 0 || *pos + static_cast<size_t>(extra) >= s.size()) {
    ++*pos;
    return 0xDC00 + c;  // a lone byte: kept distinct from every letter
  }
  // The mask keeps the lead byte's payload bits; for "é" (C3 A9), 0xC3 & 0x1F = 0x03, and then
  // (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char cc = static_cast<unsigned char>(s[*pos + i]);
    if ((cc & 0xC0) != 0x80) {
      // Only the lead byte is used up, so the byte that broke the sequence is decoded again as a
      // start.
      ++*pos;
      return 0xDC00 + c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  *pos += static_cast<size_t>(extra) + 1;
  return cp;
}

inline char32_t FoldCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return QChar::toCaseFolded(cp);
}

std::u32string FoldedCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t p = 0;
  while (p < s.size()) out.push_back(FoldCodePoint(NextCodePoint(s, &p)));
  return out;
}

int CollateNoCase(void*, int na, const void* a, int nb, const void* b) {
  return AccessText::Compare(std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
                             std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// For example, pattern "a%c" against "abxc": the "%" records starP at "c" and starT at "b"; "c"
// fails on "b" and on "x", and each failure restarts one text position further, until "c" matches
// the last character.
bool Match(const char32_t* p, const char32_t* pe, const char32_t* t, const char32_t* te, char32_t esc) {
  // Iterative match with backtracking to the last "%".
  const char32_t* starP = nullptr;
  const char32_t* starT = nullptr;
  while (t < te) {
    // An escape character makes the next pattern character literal, so "%" or "_" after it match
    // only themselves.
    if (p < pe && esc && *p == esc && p + 1 < pe) {
      if (p[1] == *t) {
        p += 2;
        ++t;
        continue;
      }
    } else if (p < pe && *p == U'%') {
      while (p < pe && *p == U'%') ++p;
      if (p == pe) return true;
      starP = p;
      starT = t;
      continue;
    } else if (p < pe && (*p == U'_' || *p == *t)) {
      ++p;
      ++t;
      continue;
    }
    if (!starP) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pe && *p == U'%') ++p;
  return p == pe;
}

struct FoldedPattern {
  std::u32string text;
};

// SQLite passes the pattern as argv[0] and the text as argv[1]; a NULL in any argument gives NULL.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  char32_t esc = 0;
  if (argc == 3) {
    const char* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    std::string_view ev(e ? e : "", static_cast<size_t>(sqlite3_value_bytes(argv[2])));
    std::u32string f = FoldedCodePoints(ev);
    // The escape is checked after folding, so it must fold to exactly one code point.
    if (f.size() != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    esc = f[0];
  }
  auto* pattern = static_cast<FoldedPattern*>(sqlite3_get_auxdata(ctx, 0));
  if (!pattern) {
    const char* ps = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    pattern = new FoldedPattern{
        FoldedCodePoints(std::string_view(ps ? ps : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))))};
    sqlite3_set_auxdata(ctx, 0, pattern, [](void* p) { delete static_cast<FoldedPattern*>(p); });
    // The pointer is read back because SQLite may drop the data at once; a null here means it was
    // not kept.
    pattern = static_cast<FoldedPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
      sqlite3_result_error_nomem(ctx);
      return;
    }
  }
  const char* ts = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  std::u32string text =
      FoldedCodePoints(std::string_view(ts ? ts : "", static_cast<size_t>(sqlite3_value_bytes(argv[1]))));
  const std::u32string& p = pattern->text;
  sqlite3_result_int(ctx, Match(p.data(), p.data() + p.size(), text.data(), text.data() + text.size(), esc));
}

}  // namespace

void AccessText::Install(sqlite3* db) {
  // Each registration runs only if the one before it succeeded, so the first refusal is the one
  // reported.
  int rc = sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, CollateNoCase);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFunction,
                                 nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFunction,
                                 nullptr, nullptr);
  if (rc != SQLITE_OK) throw Exception(std::string("Cannot install text comparison: ") + sqlite3_errstr(rc));
}

int AccessText::Compare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[j]);
    char32_t fa, fb;
    // Two ASCII bytes are folded directly; if either byte is not ASCII, both sides decode a whole
    // code point.
    if (ca < 0x80 && cb < 0x80) {
      fa = FoldCodePoint(ca);
      fb = FoldCodePoint(cb);
      ++i;
      ++j;
    } else {
      fa = FoldCodePoint(NextCodePoint(a, &i));
      fb = FoldCodePoint(NextCodePoint(b, &j));
    }
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  // When one text is a prefix of the other, the longer text sorts after it, so "ab" < "abc".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string AccessText::Fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  while (p < text.size()) {
    char32_t cp = FoldCodePoint(NextCodePoint(text, &p));
    AppendUtf8(out, cp);
  }
  return out;
}

bool AccessText::Like(std::string_view pattern, std::string_view text, char32_t escape) {
  std::u32string p = FoldedCodePoints(pattern);
  std::u32string t = FoldedCodePoints(text);
  // The escape is folded like the pattern, so an escape of "A" matches the "a" that the pattern
  // folds to.
  return Match(p.data(), p.data() + p.size(), t.data(), t.data() + t.size(), escape ? FoldCodePoint(escape) : 0);
}

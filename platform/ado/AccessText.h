// Text comparison as Access does it, installed on a SQLite handle: the NOCASE
// collation and the LIKE operator ignore the case of every letter (not only ASCII),
// by Unicode case folding. LIKE keeps its "%" and "_" wildcards and the optional
// ESCAPE character.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

class AccessText {
 public:
  // Replaces NOCASE and like() on the handle; Exception when SQLite refuses.
  static void Install(sqlite3* db);

  // Case-insensitive comparison of two UTF-8 texts (<0, 0, >0).
  static int Compare(std::string_view a, std::string_view b);
  // The folded form of a text, equal for texts that Compare calls equal.
  static std::string Fold(std::string_view text);
  // LIKE: does text match the pattern ("%" any run, "_" one character)?
  static bool Like(std::string_view pattern, std::string_view text, char32_t escape = 0);
};

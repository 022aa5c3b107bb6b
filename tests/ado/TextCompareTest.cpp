// Access-like text comparison: case ignored for every letter, LIKE wildcards kept.
#include <gtest/gtest.h>

#include "AccessText.h"
#include "AdoSqlText.h"

namespace {

// % matches any run, including an empty one, and _ matches exactly one character. Case folds for
// non-ASCII letters too (ü/Ü, ǅ/ǆ), but ß is not expanded to SS.
TEST(AccessText, LikeMatchesAsAccessDoes) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"j.smith%", "J.Smith2", true},   {"j.smith%", "j.smit", false},      {"%", "", true},
      {"", "", true},                   {"", "a", false},                   {"ü%", "Über", true},
      {"%MÜLLER", "jürgen müller", true}, {"o'b%", "O'Brien", true},        {"_ab", "xAB", true},
      {"_ab", "ab", false},             {"a%b%c", "aXXbYYc", true},         {"a%b%c", "aXXcYYb", false},
      {"ǅ%", "ǆx", true},               {"straße", "STRASSE", false},      {"%%x", "abx", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessText::Like(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  // The third argument is an escape character, so !% matches a literal percent sign.
  EXPECT_TRUE(AccessText::Like("50!%%", "50% off", U'!'));
  EXPECT_FALSE(AccessText::Like("50!%%", "500 off", U'!'));
}

TEST(AccessText, CompareIsATotalOrderIgnoringCase) {
  EXPECT_EQ(AccessText::Compare("Jürgen", "JÜRGEN"), 0);
  EXPECT_EQ(AccessText::Compare("abc", "ABC"), 0);
  EXPECT_LT(AccessText::Compare("abc", "abd"), 0);
  EXPECT_GT(AccessText::Compare("b", "A"), 0);
  // A proper prefix sorts first.
  EXPECT_LT(AccessText::Compare("ab", "abc"), 0);
  EXPECT_EQ(AccessText::Fold("ÄÖÜ Smith"), AccessText::Fold("äöü SMITH"));
  // bytes that are no UTF-8 compare, and only equal themselves
  EXPECT_NE(AccessText::Compare("\xff", "\xfe"), 0);
  // Invalid UTF-8 still gets an order, and a byte sequence equals only itself.
  EXPECT_EQ(AccessText::Compare("\xff", "\xff"), 0);
}

// ? and :name are numbered only outside quotes, brackets and -- comments. Names match without
// regard to case, so :NAME reuses ?2, and each bare ? takes a new number with an empty entry in
// names.
TEST(AdoSqlText, MarkersOutsideQuotesBecomeNumberedParameters) {
  auto m = AdoSqlText::MarkParameters(
      "SELECT * FROM T WHERE a LIKE ? AND b = :name AND c = '?' AND [d?] = \"x:y\" -- ?\n AND e = :NAME AND f = ?");
  ASSERT_EQ(m.names.size(), 3u);
  EXPECT_EQ(m.names[0], "");
  EXPECT_EQ(m.names[1], "name");
  EXPECT_EQ(m.names[2], "");
  EXPECT_EQ(m.text,
            "SELECT * FROM T WHERE a LIKE ?1 AND b = ?2 AND c = '?' AND [d?] = \"x:y\" -- ?\n AND e = ?2 AND f = ?3");
}

// A plain select reads one table with no DISTINCT, aggregate, join, GROUP BY or UNION at the top
// level. A subquery inside WHERE still counts as plain.
TEST(AdoSqlText, PlainSelectsAreTold) {
  struct Case {
    const char* sql;
    bool plain;
  };
  const Case cases[] = {
      {"SELECT * FROM PrintedDocuments ORDER BY Submitted ASC", true},
      {"SELECT * FROM PrintedDocuments WHERE (pUserName LIKE ?1) ORDER BY Submitted ASC", true},
      {"SELECT * FROM [Asset Items]", true},
      {"SELECT a, [b c] FROM T WHERE x IN (SELECT y FROM U GROUP BY y)", true},
      {"SELECT DISTINCT pUserName FROM PrintedDocuments", false},
      {"SELECT Sum(Cost) AS s FROM PrintedDocuments", false},
      {"SELECT * FROM A, B", false},
      {"SELECT * FROM A JOIN B ON A.x = B.x", false},
      {"SELECT * FROM A GROUP BY x", false},
      {"SELECT * FROM A UNION SELECT * FROM B", false},
      {"SELECT count(*) FROM A", false},
      {"PRAGMA table_info(A)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AdoSqlText::AsPlainSelect(c.sql).has_value(), c.plain) << c.sql;
  // A plain select splits into its select list, its table and the rest after the table.
  auto p = AdoSqlText::AsPlainSelect("SELECT * FROM T WHERE a = 1 ORDER BY b");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->selectList, "*");
  EXPECT_EQ(p->table, "T");
  EXPECT_EQ(p->rest, "WHERE a = 1 ORDER BY b");
}

}  // namespace

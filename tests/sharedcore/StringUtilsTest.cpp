// The bounded text helpers at their limits: nothing is written past the buffer, the
// result is always terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StringUtils.h"

namespace {

// A buffer with guard bytes on both sides of the usable part.
struct Guarded {
  // With 8 guard bytes on each side, the usable part of the 64-byte buffer can be at most 48
  // bytes.
  static constexpr size_t kGuard = 8;
  char raw[64];
  // Every byte starts as the marker, so any stray write outside the usable part changes a guard.
  explicit Guarded(char fill = 'Z') { std::memset(raw, fill, sizeof raw); }
  char* at() { return raw + kGuard; }
  // Checks the 8 bytes before at() and the 8 bytes right after the usable part; the usable bytes
  // themselves are not checked. For size 4, these are raw[0..7] and raw[12..19].
  bool GuardsIntact(size_t size, char fill = 'Z') const {
    for (size_t i = 0; i < kGuard; ++i)
      if (raw[i] != fill || raw[kGuard + size + i] != fill) return false;
    return true;
  }
};

}  // namespace

struct CopyCase {
  const char* src;
  size_t size;
  const char* expected;
};

// Prints "null" for a null source, since streaming a null char pointer is not allowed.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << (c.src ? c.src : "null") << " into " << c.size; }

class SafeCpyTest : public ::testing::TestWithParam<CopyCase> {};

// The size is the whole destination buffer, so at most size-1 characters are copied before the
// terminator.
TEST_P(SafeCpyTest, CopiesCutsAndTerminatesWithinTheBuffer) {
  const CopyCase& c = GetParam();
  Guarded g;
  SAFECPY(g.at(), c.src, c.size);
  EXPECT_STREQ(g.at(), c.expected);
  EXPECT_TRUE(g.GuardsIntact(c.size));
}

// "abcd" into 4 gives "abc" because one byte goes to the terminator. A size of 1 leaves only the
// terminator, and a null source gives an empty string.
INSTANTIATE_TEST_SUITE_P(Limits, SafeCpyTest,
                         ::testing::Values(CopyCase{"abc", 10, "abc"}, CopyCase{"abc", 4, "abc"},
                                           CopyCase{"abcd", 4, "abc"}, CopyCase{"abcdefgh", 1, ""},
                                           CopyCase{"", 5, ""}, CopyCase{nullptr, 5, ""}));

// With size 0 not even a terminator may be written, so the first usable byte keeps the marker.
TEST(SafeCpy, SizeZeroWritesNothing) {
  Guarded g;
  SAFECPY(g.at(), "abc", 0);
  EXPECT_EQ(g.at()[0], 'Z');
  EXPECT_TRUE(g.GuardsIntact(0));
}

struct CatCase {
  const char* start;
  const char* src;
  size_t size;
  const char* expected;
};

void PrintTo(const CatCase& c, std::ostream* os) {
  *os << c.start << " + " << (c.src ? c.src : "null") << " into " << c.size;
}

class SafeCatTest : public ::testing::TestWithParam<CatCase> {};

// The starting text is copied with its terminator into the usable part before the append.
TEST_P(SafeCatTest, AppendsWithinTheBuffer) {
  const CatCase& c = GetParam();
  Guarded g;
  std::memcpy(g.at(), c.start, std::strlen(c.start) + 1);
  SAFECAT(g.at(), c.src, c.size);
  EXPECT_STREQ(g.at(), c.expected);
  EXPECT_TRUE(g.GuardsIntact(c.size));
}

// The size counts the existing text too: "ab" plus "cde" into 5 keeps room for only two more
// characters, giving "abcd", and "abcd" into 5 is already full. A null source leaves the text
// unchanged.
INSTANTIATE_TEST_SUITE_P(Limits, SafeCatTest,
                         ::testing::Values(CatCase{"ab", "cd", 10, "abcd"}, CatCase{"ab", "cd", 5, "abcd"},
                                           CatCase{"ab", "cde", 5, "abcd"}, CatCase{"abcd", "e", 5, "abcd"},
                                           CatCase{"", "xyz", 3, "xy"}, CatCase{"ab", nullptr, 5, "ab"}));

// No terminator lies within the 4 bytes, so the last byte becomes the terminator and nothing is
// appended, leaving "aaa".
TEST(SafeCat, UnterminatedDestinationIsTerminatedAtItsLastByte) {
  Guarded g;
  std::memset(g.at(), 'a', 4);  // no terminator within the 4 bytes
  SAFECAT(g.at(), "xyz", 4);
  EXPECT_STREQ(g.at(), "aaa");
  EXPECT_TRUE(g.GuardsIntact(4));
}

// Without a terminator inside the limit, the limit itself is returned; a null pointer counts as
// length 0.
TEST(SafeStrLen, StopsAtTheLimit) {
  char noTerminator[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(SAFESTRLEN(noTerminator, 4), 4u);
  EXPECT_EQ(SAFESTRLEN("abc", 260), 3u);
  EXPECT_EQ(SAFESTRLEN("abc", 2), 2u);
  EXPECT_EQ(SAFESTRLEN("", 10), 0u);
  EXPECT_EQ(SAFESTRLEN(nullptr, 10), 0u);
}

// Compares whole texts, so a trailing space or a different first character fails. Null against ""
// is false but null against null is true, and std::string arguments are accepted too.
TEST(StringsIdenticalNoCase, ComparesWholeTextsIgnoringCase) {
  EXPECT_TRUE(STRINGS_IDENTICAL_NO_CASE("-uv", "-UV"));
  EXPECT_TRUE(STRINGS_IDENTICAL_NO_CASE("system", "SYSTEM"));
  EXPECT_FALSE(STRINGS_IDENTICAL_NO_CASE("-UV ", "-UV"));
  EXPECT_FALSE(STRINGS_IDENTICAL_NO_CASE("/UV", "-UV"));
  EXPECT_FALSE(STRINGS_IDENTICAL_NO_CASE("", "-UV"));
  EXPECT_TRUE(STRINGS_IDENTICAL_NO_CASE(std::string("Movra"), std::string("MOVRA")));
  EXPECT_FALSE(STRINGS_IDENTICAL_NO_CASE(nullptr, ""));
  EXPECT_TRUE(STRINGS_IDENTICAL_NO_CASE(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)));
}

// Rules without widgets: the statistics filter, the currency text, the server fields.
#include <QLocale>
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "CurrencyText.h"
#include "ServerFields.h"
#include "StatisticsFilter.h"

// Each case gives the user and printer filters, the expected jobs statement and the bound
// parameters; a lone user or printer is matched with LIKE and bound with a trailing %, so O'Brien
// becomes O'Brien% and its quote stays out of the SQL text, while with both set the user is
// matched with = and bound as typed.
TEST(StatisticsFilter, ConditionByWhichTextsAreSet) {
  struct Case {
    const char* user;
    const char* printer;
    const char* jobs;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"", "", "SELECT * FROM PrintedDocuments ORDER BY Submitted ASC", {}},
      {"O'Brien", "",
       "SELECT * FROM PrintedDocuments WHERE (pUserName LIKE :FilterUser) ORDER BY Submitted ASC",
       {{"FilterUser", "O'Brien%"}}},
      {"", "HP", "SELECT * FROM PrintedDocuments WHERE (pPrinterName LIKE :FilterPrinter) ORDER BY Submitted ASC",
       {{"FilterPrinter", "HP%"}}},
      {"bob", "HP",
       "SELECT * FROM PrintedDocuments WHERE (pUserName = :FilterUser AND pPrinterName LIKE :FilterPrinter) "
       "ORDER BY Submitted ASC",
       {{"FilterUser", "bob"}, {"FilterPrinter", "HP%"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.printer);
    const StatisticsFilter f = StatisticsFilter::Build(c.user, c.printer);
    EXPECT_EQ(f.JobsStatement("PrintedDocuments"), c.jobs);
    std::vector<std::pair<std::string, std::string>> values;
    // Comparing the vectors checks the order too: the user parameter before the printer one.
    for (const auto& p : f.Parameters()) values.emplace_back(p.Name, p.Value);
    EXPECT_EQ(values, c.values);
  }
}

// With no filter, the colour condition alone opens the WHERE and the plain part stays empty; with
// a user, the colour condition joins it with AND inside one pair of parentheses.
TEST(StatisticsFilter, ColourPartJoinsTheConditionWithAnd) {
  EXPECT_EQ(StatisticsFilter::Build("", "").ColourWherePart(), " WHERE (dmColor='COLOR')");
  EXPECT_EQ(StatisticsFilter::Build("", "").WherePart(), "");
  EXPECT_EQ(StatisticsFilter::Build("a", "").ColourWherePart(), " WHERE (pUserName LIKE :FilterUser AND dmColor='COLOR')");
}

// The German format swaps the separators and puts a no-break space before the euro sign.
TEST(CurrencyText, FourDecimalsThenTwoInTheLocaleFormat) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(CurrencyText::Format(0.0f, us), "$0.00");
  EXPECT_EQ(CurrencyText::Format(1234.5f, us), "$1,234.50");
  EXPECT_EQ(CurrencyText::Format(1234.5f, de), "1.234,50\u00a0\u20ac");
  // The single-precision value is widened first: 0.125f is exact, 0.005f is not.
  EXPECT_EQ(CurrencyText::ToFixedPoint(0.125f), 1250);
  EXPECT_EQ(CurrencyText::ToFixedPoint(0.00005f), 0);  // 0.49999... ten-thousandths
  EXPECT_EQ(CurrencyText::ToFixedPoint(0.10005f), 1001);  // the float is 0.1000500002...
  // 12.3456f is not exact either, yet rounding to ten-thousandths still gives 123456.
  EXPECT_EQ(CurrencyText::ToFixedPoint(12.3456f), 123456);
  EXPECT_EQ(CurrencyText::Format(0.125f, us), "$0.13");  // half away from zero
  // 0.0049f is 49 ten-thousandths, which rounds down to $0.00.
  EXPECT_EQ(CurrencyText::Format(0.0049f, us), "$0.00");
}

// Blanks around the digits and leading zeros pass; a sign, an inner blank, a letter, 0 and
// anything above 65535 give no port.
TEST(ServerFields, ConnectionPortIsAWholeNumberFrom1To65535) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"8099", 8099}, {" 8099\t", 8099}, {"1", 1}, {"65535", 65535}, {"08099", 8099},
      {"", std::nullopt}, {"8a", std::nullopt}, {"70000", std::nullopt}, {"0", std::nullopt},
      {"-1", std::nullopt}, {"+80", std::nullopt}, {"80 80", std::nullopt}, {"655350", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(ServerFields::ConnectionPort(text), port) << text;
}

// Leading blanks pass but trailing ones do not; $ and 0x mark hexadecimal, $FFFFFFFF wraps to -1,
// and decimal 2147483648 is out of range.
TEST(ServerFields, StoredPortFollowsStrToInt) {
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"4321", 4321},          {"  12", 12},        {"-7", -7},           {"+7", 7},
      {"$1F", 31},             {"0x10", 16},        {"$FFFFFFFF", -1},    {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
      {"12 ", std::nullopt},   {"$", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ServerFields::StrToInt(text), value) << text;
}

// Blanks and control characters go at both ends, the \x01 and the CR LF included.
TEST(ServerFields, TrimDropsBlanksAndControlCharacters) {
  EXPECT_EQ(ServerFields::Trim(" \t\x01name\r\n "), "name");
}

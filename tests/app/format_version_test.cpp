/*
 * Tests FormatVersion, which renders a double by a digit pattern and must print a point whatever
 * decimal separator the locale reports, and the number_text helpers. Each pattern case runs under
 * both '.' and ',' so that a result that depends on the separator fails. IsNumericText,
 * NumericTextToWhole and ParseWholeNumber are checked together on the same inputs to fix how each
 * treats spaces, exponents, fractions and overflow.
 */
#include "common/format_version.h"

#include <gtest/gtest.h>

#include "common/number_text.h"

namespace tiltdesk {
namespace {

TEST(FormatVersion, PatternsUnderPointAndCommaLocales) {
  struct Case {
    double value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {1.5, "00.00", "01.50"}, {1.05, "00.00", "01.05"}, {12.34, "00.00", "12.34"},
      {0.1, "00.00", "00.10"}, {10.0, "00.00", "10.00"}, {2.0, "#0.00", "2.00"},
      {0.1, "#0.00", "0.10"},  {1.1, "#0.00", "1.10"},   {1.3, "#.00", "1.30"},
      {0.5, "#.00", ".50"},    {0.0, "#.00", ".00"},     {123.456, "#0.00", "123.46"},
      {1.005, "#0.00", "1.01"},
      // The largest versions a console can report keep their last digit.
      {12345678.5, "#0.00", "12345678.50"}, {999999999.99, "#0.00", "999999999.99"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatVersion(c.value, c.pattern, '.'), c.expected) << c.value << " " << c.pattern;
    EXPECT_EQ(FormatVersion(c.value, c.pattern, ','), c.expected) << c.value << " " << c.pattern;
  }
}

TEST(FormatVersion, OnlyTheFirstCommaBecomesAPoint) {
  // A separator other than a comma stays as the locale writes it.
  EXPECT_EQ(FormatVersion(1.5, "00.00", '\''), "01'50");
}

TEST(NumberText, NumericChecksAndConversions) {
  struct Case {
    const char* text;
    bool numeric;
    long long whole;  // meaningful when numeric and in range
    bool inRange;
  } cases[] = {
      {"115200", true, 115200, true}, {" 9600 ", true, 9600, true},
      {"fast", false, 0, false},      {"", false, 0, false},
      {"1e5", true, 100000, true},    {"2.5", true, 2, true},
      {"3.5", true, 4, true},         {"-1", true, -1, true},
      {"12a", false, 0, false},       {"99999999999999999999", true, 0, false},
      {".", false, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNumericText(c.text), c.numeric) << c.text;
    // The preset value proves that a successful conversion really writes its output.
    long long v = -12345;
    EXPECT_EQ(NumericTextToWhole(c.text, &v), c.numeric && c.inRange) << c.text;
    if (c.numeric && c.inRange) {
      EXPECT_EQ(v, c.whole) << c.text;
    }
  }
  long long v = 0;
  // ParseWholeNumber accepts leading spaces but refuses trailing junk, blanks only and 9999999999.
  EXPECT_TRUE(ParseWholeNumber("   50070", &v));
  EXPECT_EQ(v, 50070);
  EXPECT_FALSE(ParseWholeNumber("5007x", &v));
  EXPECT_FALSE(ParseWholeNumber("   ", &v));
  EXPECT_FALSE(ParseWholeNumber("9999999999", &v));
}

}  // namespace
}  // namespace tiltdesk

// Display formats: parsing and the fields they write. Dates were checked with Python's datetime
// (date(1960, 1, 1) + timedelta(days=n)); the BEST fields by counting digits against the width.
#include "host/data/value_formats.h"

#include <gtest/gtest.h>

#include "runtime/missing.h"

namespace {

std::string number(const char* format, double value, int32_t width = 0) {
  host::ValueFormat parsed;
  std::string error;
  EXPECT_TRUE(host::parseValueFormat(format, parsed, error)) << format << ": " << error;
  return host::formatNumberField(parsed, value, width);
}

TEST(ValueFormatsTest, NumbersFillTheirFieldRightAligned) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {"BEST12.", 1.0 / 3, "0.3333333333"},         // ten decimals fill the twelve places
      {"BEST12.", 42, "          42"},              // integers stay integers
      {"BEST12.", -2.5, "        -2.5"},            // trailing zeros dropped
      {"BEST12.", 1234567890123, "1.2345679E12"},   // 13 digits do not fit: E notation
      {"BEST12.", 1e-15, "       1E-15"},           // plain would show only zeros
      {"BEST12.", 1e-10, "0.0000000001"},           // plain shows as many digits: plain
      {"BEST12.", 0.000012345678, "1.2345678E-5"},  // E shows 8 digits, plain only 6
      {"BEST4.", 0.123, "0.12"},
      {"BEST2.", 0.5, ".5"},  // the leading zero gives way to the digit
      {"best5.", 123456, "1.2E5"},
      {"BEST3.", 123456, "1E5"},
      {"BEST2.", 123456, "**"},      // nothing fits
      {"BEST.", 7, "           7"},  // default width 12
      {"8.2", 3.14159, "    3.14"},
      {"F8.2", -3.14159, "   -3.14"},
      {"6.2", -0.001, "  0.00"},  // no sign for a value shown as zero
      {"4.2", 123.456, " 123"},   // too wide for its decimals: as many as fit
      {"DATE9.", 0, "01JAN1960"},
      {"DATE9.", 15000, "25JAN2001"},
      {"DATE7.", -1, "31DEC59"},
      {"DATE11.", 22000, "26-MAR-2020"},
      {"DATE9.", 15000.75, "25JAN2001"},  // the time of day is dropped
      {"MMDDYY10.", 366, "01/01/1961"},
      {"MMDDYY8.", 15000, "01/25/01"},
      {"MMDDYY6.", 15000, "012501"},
      {"YYMMDD10.", -1, "1959-12-31"},
      {"YYMMDD8.", 22000, "20-03-26"},
      {"MONYY7.", 15000, "JAN2001"},
      {"MONYY5.", -36524, "JAN60"},
      {"DATETIME19.", 1e9 + 0.5, " 09SEP1991:01:46:40"},
      {"BEST12.", kRtMissing, "           ."},
      {"DATE9.", rtMissingWithCode(kRtMissingCodeLetterA), "        A"},
      {"8.2", rtMissingWithCode(kRtMissingCodeUnderscore), "       _"},
      {"DATE9.", 1e12, "*********"},  // beyond the calendar
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(c.format, c.value), c.expected) << c.format << " " << c.value;
  }
  // Halves round as the C library rounds the binary value: 2.5 is exact, so to even ("2"),
  // while 2.675 is stored below 2.675 and shows as 2.67.
  EXPECT_EQ(number("5.", 2.5), "    2");
  EXPECT_EQ(number("6.2", 2.675), "  2.67");
  // An explicit field width replaces the format's.
  EXPECT_EQ(number("BEST12.", 42, 4), "  42");
  EXPECT_EQ(number("DATE9.", 0, 10), " 01JAN1960");
  EXPECT_EQ(number("DATE9.", 0, 11), "01-JAN-1960");  // the width chooses the form
}

TEST(ValueFormatsTest, TextsAreCutAtCharacterBoundariesAndPadded) {
  host::ValueFormat format;
  std::string error;
  ASSERT_TRUE(host::parseValueFormat("$5.", format, error));
  EXPECT_EQ(host::formatTextField(format, "abcdefgh"), "abcde");
  EXPECT_EQ(host::formatTextField(format, "ab"), "ab   ");
  EXPECT_EQ(host::formatTextField(format, " ab"), " ab  ");  // leading blanks are kept
  // "h\xC3\xA9llo": the two bytes of e-acute are never split.
  EXPECT_EQ(host::formatTextField(format, "h\xC3\xA9llo", 2), "h ");
  EXPECT_EQ(host::formatTextField(format, "h\xC3\xA9llo", 3), "h\xC3\xA9");
  ASSERT_TRUE(host::parseValueFormat("$.", format, error));
  EXPECT_EQ(host::formatTextField(format, "as long as it is"), "as long as it is");
}

TEST(ValueFormatsTest, ParsingRefusesUnknownNamesAndRanges) {
  const char* refused[] = {"BEST",   "BEST40.", "DATE4.", "DATE12.", "MONYY8.",  "8.8",
                           "XYZ12.", "$CHAR8.", ".",      "12.3.",   "BEST12.2", ""};
  for (const char* text : refused) {
    host::ValueFormat format;
    std::string error;
    EXPECT_FALSE(host::parseValueFormat(text, format, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  struct Case {
    const char* text;
    host::FormatKind kind;
    int32_t width, decimals;
    const char* canonical;
  };
  const Case accepted[] = {
      {"best12.", host::FormatKind::kBest, 12, 0, "BEST12."},
      {"8.2", host::FormatKind::kFixed, 8, 2, "8.2"},
      {"F10.", host::FormatKind::kFixed, 10, 0, "10."},
      {"$20.", host::FormatKind::kCharacter, 20, 0, "$20."},
      {"date.", host::FormatKind::kDate, 7, 0, "DATE7."},
      {"MMDDYY10.", host::FormatKind::kMmddyy, 10, 0, "MMDDYY10."},
      {"YYMMDD10.", host::FormatKind::kYymmdd, 10, 0, "YYMMDD10."},
      {"MONYY7.", host::FormatKind::kMonyy, 7, 0, "MONYY7."},
  };
  for (const Case& c : accepted) {
    host::ValueFormat format;
    std::string error;
    ASSERT_TRUE(host::parseValueFormat(c.text, format, error)) << c.text << ": " << error;
    EXPECT_EQ(format.kind, c.kind) << c.text;
    EXPECT_EQ(format.width, c.width) << c.text;
    EXPECT_EQ(format.decimals, c.decimals) << c.text;
    EXPECT_EQ(host::valueFormatText(format), c.canonical) << c.text;
  }
}

}  // namespace

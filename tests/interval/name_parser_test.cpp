// The interval-name parser: a table of names with the status, kind, domain, multiplier, shift
// and weekend each must give; every kind round-trips name -> descriptor -> name; the small text
// routines; and the character classes with and without the host's language service.
#include "interval/name_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "interval/char_classes.h"
#include "interval/inference.h"
#include "interval/kind_names.h"
#include "interval_test_util.h"

namespace {

struct NameCase {
  std::u16string name;
  int32_t status;
  int kind = -1;  // checked when status is 0
  char16_t domain = 0;
  int32_t multiplier = 1;
  int32_t shift = 0;              // stored, zero-based
  int workdays = -1;              // checked when not -1
  const char* weekend = nullptr;  // seven 0/1 flags, Sunday first, checked when given
};

void checkCase(const NameCase& c) {
  SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
  TimeInterval d{};
  ASSERT_EQ(ivlParseName(c.name.data(), static_cast<int64_t>(c.name.size()), &d), c.status);
  if (c.status != 0) return;
  EXPECT_EQ(d.kind, c.kind);
  EXPECT_EQ(d.domain, c.domain);
  EXPECT_EQ(d.multiplier, c.multiplier);
  EXPECT_EQ(d.shift, c.shift);
  if (c.workdays >= 0) {
    EXPECT_EQ(d.workdays, c.workdays);
  }
  if (c.weekend != nullptr) {
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d.weekend[i], c.weekend[i] - '0') << "day " << i;
  }
  EXPECT_EQ(d.nameLength, static_cast<int16_t>(c.name.size()));
  EXPECT_EQ(std::u16string(d.name, static_cast<size_t>(d.nameLength)), c.name);
}

const std::vector<NameCase>& nameCases() {
  static const std::vector<NameCase> cases = {
      // Spellings, case and prefixes.
      {u"month", 0, 45, u'd'},
      {u"Monthly", 0, 45, u'd'},
      {u"MON", 0, 45, u'd'},
      {u"DTMONTH", 0, 45, u's'},
      {u"DTSECOND", 0, 10, u's'},
      {u"SECOND", 0, 10, u's'},
      {u"HR", 0, 20, u's'},
      {u"THOUR", 0, 20, u's'},
      {u"TENDAY", 0, 35, u'd'},
      {u"DTTENDAY", 0, 35, u's'},
      {u"R445MON", 0, 46, u'd'},
      {u"DTR454YR", 0, 62, u's'},
      {u"r544qtr", 0, 53, u'd'},
      {u"YEARV", 0, 64, u'd'},
      {u"ANNUALLY", 0, 60, u'd'},
      {u"SEMIANN", 0, 55, u'd'},
      {u"NONE", 0, 0, u'u'},
      // Multipliers and shifts against the shift units.
      {u"QTR.3", 0, 50, u'd', 1, 2},
      {u"QTR.4", 2},
      {u"QTR2.6", 0, 50, u'd', 2, 5},
      {u"QTR.0", 2},
      {u"QTR0", 1},
      {u"YEARV.52", 0, 64, u'd', 1, 51},
      {u"YEARV.53", 2},
      {u"WEEK.7", 0, 30, u'd', 1, 6},
      {u"WEEK.8", 2},
      {u"WEEK.2", 0, 30, u'd', 1, 1},
      {u"DAY.2", 2},
      {u"DAY3.2", 0, 25, u'd', 3, 1},
      {u"MONTH2147483647", 0, 45, u'd', 2147483647},
      {u"MONTH2147483648", 1},
      {u"HOUR8.", 0, 20, u's', 8, 0},
      // Weekends of WEEKDAY.
      {u"WEEKDAY", 0, 27, u'd', 1, 0, 5, "1000001"},
      {u"WEEKDAY17W", 0, 27, u'd', 1, 0, 5, "1000001"},
      {u"WEEKDAY1W", 0, 27, u'd', 1, 0, 6, "1000000"},
      {u"WEEKDAY67W2", 0, 27, u'd', 2, 0, 5, "0000011"},
      {u"weekday77w", 0, 27, u'd', 1, 0, 6, "0000001"},
      {u"WEEKDAY1234567W", 102},
      {u"WEEKDAY8W", 102},
      {u"WEEKDAYW", 103},
      {u"MONTH1W", 102},
      {u"MONTHW", 103},
      // Observation counts.
      {u"3", 0, 1, u'o', 3},
      {u"3.2", 2},
      {u"0", 1},
      {u".", 0, 1, u'o', 1},
      {u"2W", 102},
      {u"OBS445", 0, 1, u'o', 445},
      {u"R445", 103},
      // Malformed names and unknown names.
      {u"MONTH1.2.3", 102},
      {u"MONTH-1", 103},
      {u"NONE2", 103},
      {u"T", 103},
      {u"DT", 103},
      {u"FORTNIGHT", 103},
      {u"MONTH\u0663", 102},  // an Arabic-Indic digit: a digit, but not one of 0-9
      {u"ABCDEFGHIJKLMNOPQRSTUV", 101},
      {u"", 101},
  };
  return cases;
}

// Without a bound host the built-in Unicode tables classify the characters.
TEST(IntervalNameParser, EveryCaseOfTheGrammarWithBuiltInClasses) {
  rtBindHost(nullptr);
  for (const NameCase& c : nameCases()) checkCase(c);
}

class IntervalNameParserWithHost : public HostTest {};

TEST_F(IntervalNameParserWithHost, AsciiCasesAgreeThroughTheLanguageService) {
  for (const NameCase& c : nameCases()) {
    const bool ascii =
        std::all_of(c.name.begin(), c.name.end(), [](char16_t u) { return u < 128; });
    if (ascii) checkCase(c);
  }
  // Letters above 127 are letters through the host as well: an unknown custom-style name.
  TimeInterval d{};
  EXPECT_EQ(ivlParseName(u"MON\u00c9", -1, &d), 103);
}

TEST(IntervalNameParser, NullsAndBadLengthsLeaveTheDescriptorAlone) {
  TimeInterval d{};
  d.kind = 45;
  d.multiplier = 7;
  EXPECT_EQ(ivlParseName(nullptr, 5, &d), 1001);
  EXPECT_EQ(ivlParseName(u"MONTH", 5, nullptr), 1001);
  EXPECT_EQ(ivlParseName(u"", -1, &d), 101);
  EXPECT_EQ(ivlParseName(u"MONTHMONTHMONTHMONTH12", -1, &d), 101);
  EXPECT_EQ(d.kind, 45);
  EXPECT_EQ(d.multiplier, 7);
  // A zero-terminated name is counted.
  EXPECT_EQ(ivlParseName(u"QTR2", -1, &d), 0);
  EXPECT_EQ(d.multiplier, 2);
  // The parser clears the whole record, the cycle pointer included.
  TimeInterval cycle{};
  d.cycle = &cycle;
  d.seasonLength = 12;
  EXPECT_EQ(ivlParseName(u"MONTH", -1, &d), 0);
  EXPECT_EQ(d.cycle, nullptr);
  EXPECT_EQ(d.seasonLength, 0);
}

// Every kind, with and without the datetime prefix, several multipliers and shifts up to the
// largest the kind allows, parses, is written back by ivlFormatName, and parses to the same
// descriptor; writing it again gives the same text.
TEST(IntervalNameParser, EveryKindRoundTripsThroughItsName) {
  const int kinds[] = {0,  1,  10, 15, 20, 25, 27, 30, 31, 35, 40, 45, 46,
                       47, 48, 50, 51, 52, 53, 55, 60, 61, 62, 63, 64};
  int checked = 0;
  for (int kind : kinds) {
    const std::u16string base = ivlKindBaseName(kind);
    for (const std::u16string prefix : {u"", u"DT"}) {
      if (!prefix.empty() && kind < 10) continue;
      for (int32_t m : {1, 2, 5}) {
        for (int32_t shift : {0, 1, 2, m * ivlShiftUnits(kind)}) {
          if (kind == 0 && (m != 1 || shift != 0)) continue;
          if (shift > m * ivlShiftUnits(kind)) continue;
          std::u16string name = prefix + base;
          if (kind == 27 && m == 2) name += u"67W";
          if (m != 1 || kind != 0) {
            char16_t digits[12];
            name.append(digits, static_cast<size_t>(ivlFormatInt(m, digits)));
          }
          if (shift != 0) {
            char16_t digits[12];
            name += u'.';
            name.append(digits, static_cast<size_t>(ivlFormatInt(shift, digits)));
          }
          SCOPED_TRACE(std::string(name.begin(), name.end()));
          TimeInterval first{};
          ASSERT_EQ(ivlParseName(name.data(), static_cast<int64_t>(name.size()), &first), 0);
          char16_t text[22];
          int32_t capacity = 22;
          ASSERT_EQ(ivlFormatName(text, &capacity, &first), 0);
          TimeInterval second{};
          ASSERT_EQ(ivlParseName(text, capacity, &second), 0);
          EXPECT_EQ(second.kind, first.kind);
          EXPECT_EQ(second.domain, first.domain);
          EXPECT_EQ(second.multiplier, first.multiplier);
          EXPECT_EQ(second.shift, first.shift);
          EXPECT_EQ(second.workdays, first.workdays);
          EXPECT_EQ(std::u16string(second.weekend, second.weekend + 7),
                    std::u16string(first.weekend, first.weekend + 7));
          char16_t again[22];
          int32_t againCapacity = 22;
          ASSERT_EQ(ivlFormatName(again, &againCapacity, &second), 0);
          EXPECT_EQ(std::u16string(again, static_cast<size_t>(againCapacity)),
                    std::u16string(text, static_cast<size_t>(capacity)));
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 400);
}

TEST(IntervalNameParser, MakeIntervalBuildsAndParsesTheName) {
  TimeInterval d{};
  EXPECT_EQ(ivlMakeInterval(45, 3, 2, &d), 0);
  EXPECT_EQ(std::u16string(d.name, static_cast<size_t>(d.nameLength)), u"MONTH3.2");
  EXPECT_EQ(d.shift, 1);
  EXPECT_EQ(ivlMakeInterval(45, 2, 3, &d), 2);  // the shift exceeds two months
  EXPECT_EQ(ivlMakeInterval(25, 0, 0, &d), 0);
  EXPECT_EQ(std::u16string(d.name, static_cast<size_t>(d.nameLength)), u"DAY");
  EXPECT_EQ(ivlMakeInterval(45, -1, 0, &d), 1);
  EXPECT_EQ(ivlMakeInterval(45, 1, -1, &d), 2);
  EXPECT_EQ(ivlMakeInterval(61, 1, 0, &d), 103);  // R445YR has no name here
  EXPECT_EQ(ivlMakeInterval(65, 1, 0, &d), 103);
  EXPECT_EQ(ivlMakeInterval(50, 1, 4, &d), 2);  // QTR.4: the parser's status
}

TEST(IntervalTextRoutines, FindCopyFormatAndTail) {
  EXPECT_EQ(ivlWideFind(u"R445MON", 7, u"445", 3), 1);
  EXPECT_EQ(ivlWideFind(u"R445MON", 7, u"454", 3), -1);
  EXPECT_EQ(ivlWideFind(u"ABC", 3, u"", 0), 0);
  EXPECT_EQ(ivlWideFind(u"", 0, u"A", 1), -1);

  char16_t buffer[6];
  EXPECT_EQ(ivlCopyPadded(u"DATE", 4, buffer, 6), 4);
  EXPECT_EQ(std::u16string(buffer, 6), u"DATE  ");
  EXPECT_EQ(ivlCopyPadded(u"DATETIME", 8, buffer, -6), 5);  // capacity 5 and a zero
  EXPECT_EQ(std::u16string(buffer), u"DATET");
  EXPECT_EQ(ivlCopyPadded(nullptr, 3, buffer, 3), 0);
  EXPECT_EQ(std::u16string(buffer, 3), u"   ");

  char16_t digits[12];
  EXPECT_EQ(std::u16string(digits, static_cast<size_t>(ivlFormatInt(-2147483647 - 1, digits))),
            u"-2147483648");
  EXPECT_EQ(std::u16string(digits, static_cast<size_t>(ivlFormatInt(0, digits))), u"0");

  int32_t m = 0, s = 0;
  EXPECT_EQ(ivlParseMultShift(u"12.3", 4, 2, &m, &s), 0);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(ivlParseMultShift(u".", 1, 0, &m, &s), 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(ivlParseMultShift(u"1x", 2, -1, &m, &s), 102);
  EXPECT_EQ(ivlParseMultShift(u"1.99999999999", 13, 1, &m, &s), 2);
  EXPECT_EQ(ivlParseMultShift(u"99999999999", 11, -1, &m, &s), 1);
}

TEST(IntervalCharacterClasses, BuiltInTablesFollowUnicode) {
  rtBindHost(nullptr);
  // Code points and categories from Python's unicodedata.category.
  struct ClassCase {
    char16_t unit;
    bool digit;
    bool letter;
  };
  const ClassCase cases[] = {
      {u'7', true, false},   {u'a', false, true},    {u'_', false, false},  {0x00AA, false, true},
      {0x00B5, false, true}, {0x00D7, false, false}, {0x0663, true, false}, {0xFF13, true, false},
      {0x4E00, false, true}, {0x2160, false, false}, {0x02C6, false, true}, {0xD800, false, false},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(ivlIsDigit(c.unit), c.digit) << std::hex << static_cast<int>(c.unit);
    EXPECT_EQ(ivlIsLetter(c.unit), c.letter) << std::hex << static_cast<int>(c.unit);
  }
  EXPECT_EQ(ivlDigitRanges().front().first, 48);
  EXPECT_EQ(ivlLetterRanges()[0].first, 65);
  EXPECT_EQ(ivlLetterRanges()[1].first, 97);
}

}  // namespace

// Tests of the counted UTF-16 helpers and of the built-in case tables they use: comparison,
// fill and length, upper-casing with and without the host's language service, case-blind
// equality, the trim modes and the white-space test.
#include "runtime/wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/case_tables.h"
#include "runtime/host_binding.h"

namespace {

TEST(WideText, LengthAndFill) {
  EXPECT_EQ(rtWideLength(nullptr), 0);
  EXPECT_EQ(rtWideLength(u""), 0);
  EXPECT_EQ(rtWideLength(u"Tidem\u00E4rk"), 8);

  std::u16string buffer(6, u'x');
  rtFillWide(buffer.data() + 1, u'\u3000', 4);
  EXPECT_EQ(buffer, u"x\u3000\u3000\u3000\u3000x");
  rtFillWide(buffer.data(), u'z', 0);
  rtFillWide(buffer.data(), u'z', -3);
  rtFillWide(nullptr, u'z', 3);
  EXPECT_EQ(buffer, u"x\u3000\u3000\u3000\u3000x");
}

TEST(WideText, CompareIsUnsignedAndStopsAtCount) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int64_t count;
    int32_t expected;
  };
  const char16_t surrogate[] = {0xD800, 0};
  const Case cases[] = {
      {u"A", u"\uFF21", 1, -1},      // 0x0041 < 0xFF21 as unsigned units
      {u"\uFF21", u"A", 1, 1},       // and the other way round
      {surrogate, u"\u007F", 1, 1},  // a lone surrogate unit is just a large number
      {u"abcX", u"abcY", 3, 0},      // the difference lies beyond count
      {u"abcX", u"abcY", 4, -1},     // within count
      {u"b", u"a\u00FF", 2, 1},      // decided at the first difference
      {u"abc", u"abd", 0, 0},        // nothing to compare
      {u"abc", u"abd", -1, 0},       // a negative count compares nothing
      {nullptr, u"a", 1, -1},        // null sorts first
      {u"a", nullptr, 1, 1},         // ...
      {nullptr, nullptr, 5, 0},      // ...
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtCompareWide(c.a, c.b, c.count), c.expected) << "count " << c.count;
  }
}

// Simple case mappings of single units, from Python 3.11 (Unicode 14.0):
//   python3 -c "c=chr(u); print(hex(ord(c.upper())), hex(ord(c.lower())))"
// for one-unit results; units whose Python mapping has more than one unit (U+0130, U+0149,
// U+1F80) keep themselves, and U+00B5 and U+00DF have no upper-case mapping by design.
TEST(CaseTables, MatchPythonSimpleMappings) {
  struct Case {
    char16_t unit;
    char16_t upper;
    char16_t lower;
  };
  const Case cases[] = {
      {u'a', u'A', u'a'},        // ASCII
      {u'Z', u'Z', u'z'},        // ASCII
      {u'0', u'0', u'0'},        // no case
      {0x00E9, 0x00C9, 0x00E9},  // e acute
      {0x00FF, 0x0178, 0x00FF},  // y diaeresis: difference 0x79 still fits a byte
      {0x0178, 0x0178, 0x00FF},  // and back
      {0x00B5, 0x00B5, 0x00B5},  // micro sign: Python gives U+039C; kept unmapped
      {0x00DF, 0x00DF, 0x00DF},  // sharp s: Python gives "SS"
      {0x0130, 0x0130, 0x0130},  // Python lower gives "i" + U+0307
      {0x0131, u'I', 0x0131},    // dotless i
      {0x017F, u'S', 0x017F},    // long s: difference -300, exception list
      {0x01C5, 0x01C4, 0x01C6},  // title-case digraph
      {0x03C2, 0x03A3, 0x03C2},  // final sigma
      {0x03A3, 0x03A3, 0x03C3},  // capital sigma
      {0x1F80, 0x1F80, 0x1F80},  // Python upper gives two units
      {0x1E9E, 0x1E9E, 0x00DF},  // capital sharp s: difference -7615, exception list
      {0x2126, 0x2126, 0x03C9},  // ohm sign
      {0x212A, 0x212A, u'k'},    // Kelvin sign
      {0x13A0, 0x13A0, 0xAB70},  // Cherokee capital
      {0xAB70, 0x13A0, 0xAB70},  // Cherokee small
      {0x10D0, 0x1C90, 0x10D0},  // Georgian Mkhedruli to Mtavruli
      {0xFF41, 0xFF21, 0xFF41},  // full-width small a
      {0xFF21, 0xFF21, 0xFF41},  // full-width capital A
      {0x4E00, 0x4E00, 0x4E00},  // CJK: a block without case
      {0xD800, 0xD800, 0xD800},  // surrogate
      {0xFFFF, 0xFFFF, 0xFFFF},  // last unit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtUpcaseUnit(c.unit), c.upper) << std::hex << int{c.unit};
    EXPECT_EQ(rtLowcaseUnit(c.unit), c.lower) << std::hex << int{c.unit};
  }
}

// The letters of the Latin-1, Greek and Cyrillic code charts pair up at fixed distances:
// Latin-1 capitals U+00C0..U+00DE (not U+00D7) with +0x20, Greek U+0391..U+03A9 (U+03A2 is
// unassigned) with +0x20, Cyrillic U+0410..U+042F with +0x20 and U+0400..U+040F with +0x50.
TEST(CaseTables, LatinGreekCyrillicPairs) {
  struct Run {
    char16_t firstCapital;
    char16_t lastCapital;
    int distance;
    std::vector<char16_t> gaps;  // units of the run that are not letters
  };
  const Run runs[] = {
      {0x00C0, 0x00DE, 0x20, {0x00D7}},
      {0x0391, 0x03A9, 0x20, {0x03A2}},
      {0x0410, 0x042F, 0x20, {}},
      {0x0400, 0x040F, 0x50, {}},
  };
  for (const Run& run : runs) {
    for (char16_t capital = run.firstCapital; capital <= run.lastCapital; ++capital) {
      bool gap = false;
      for (char16_t g : run.gaps) gap = gap || g == capital;
      const char16_t small = static_cast<char16_t>(capital + run.distance);
      if (gap) {  // U+00D7 and U+03A2 have no small form (U+03C2 is final sigma, checked above)
        EXPECT_EQ(rtLowcaseUnit(capital), capital);
        continue;
      }
      EXPECT_EQ(rtLowcaseUnit(capital), small) << std::hex << int{capital};
      EXPECT_EQ(rtUpcaseUnit(small), capital) << std::hex << int{small};
      EXPECT_EQ(rtUpcaseUnit(capital), capital);
      EXPECT_EQ(rtLowcaseUnit(small), small);
    }
  }
}

// The layout promises: -1 exactly for blocks where no unit changes, offsets inside the
// second level, and exception pairs sorted and closed by 0.
TEST(CaseTables, LayoutHoldsForBothDirections) {
  for (const RtCaseTable* table : {&kRtUpperCaseTable, &kRtLowerCaseTable}) {
    for (int block = 0; block < kRtCaseBlockCount; ++block) {
      const int16_t start = table->blocks[block];
      bool anyChange = false;
      for (int i = 0; i < kRtCaseBlockSize; ++i) {
        const auto unit = static_cast<char16_t>(block * kRtCaseBlockSize + i);
        anyChange = anyChange || rtCaseMap(*table, unit) != unit;
      }
      if (start < 0) {
        EXPECT_EQ(start, -1);
        EXPECT_FALSE(anyChange) << "block " << block;
      } else {
        EXPECT_LE(start + kRtCaseBlockSize, table->deltaCount);
        EXPECT_TRUE(anyChange) << "block " << block;
      }
    }
    const char16_t* pairs = table->exceptions;
    for (int i = 0; i < table->exceptionCount; ++i) {
      if (i > 0) {
        EXPECT_LT(pairs[2 * (i - 1)], pairs[2 * i]);
      }
      const char16_t unit = pairs[2 * i];
      EXPECT_EQ(table->deltas[table->blocks[unit / kRtCaseBlockSize] + unit % kRtCaseBlockSize],
                kRtCaseException);
      EXPECT_EQ(rtCaseMap(*table, unit), pairs[2 * i + 1]);
    }
    EXPECT_EQ(pairs[2 * table->exceptionCount], 0);
  }
}

TEST(WideText, UpcaseWithoutHostUsesTable) {
  HostServices* previous = rtHost();
  rtBindHost(nullptr);
  std::u16string text = u"stra\u00DFe \u00FF \u03C3\u03C2 \u044F\u0451 z9";
  rtWideUpcase(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(text, u"STRA\u00DFE \u0178 \u03A3\u03A3 \u042F\u0401 Z9");
  // Only the given length changes.
  std::u16string part = u"abcd";
  rtWideUpcase(part.data(), 2);
  EXPECT_EQ(part, u"ABcd");
  rtWideUpcase(nullptr, 4);
  rtWideUpcase(part.data(), -1);
  EXPECT_EQ(part, u"ABcd");
  rtBindHost(previous);
}

// A language service that records what it is asked and maps every unit to U+2605, so that
// the test sees which units went through it.
struct FakeLanguage {
  static inline std::vector<char16_t> asked;
  static inline int32_t lastFlag = 0;
  static char16_t upcase(HostLanguageService*, char16_t unit, int32_t flag) {
    asked.push_back(unit);
    lastFlag = flag;
    return u'\u2605';
  }
  static inline HostLanguageService service{};
  static HostLanguageService* get(HostServices*) { return &service; }
  static HostLanguageService* none(HostServices*) { return nullptr; }
};

TEST(WideText, UpcaseUsesLanguageServiceAbove127) {
  HostServices* previous = rtHost();
  HostServices host{};
  FakeLanguage::service.upcase = &FakeLanguage::upcase;
  FakeLanguage::asked.clear();
  host.languageService = &FakeLanguage::get;
  rtBindHost(&host);

  std::u16string text = u"a\u00E9z\u007F\u0080\u044F";
  rtWideUpcase(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(text, u"A\u2605Z\u007F\u2605\u2605");
  EXPECT_EQ(FakeLanguage::asked, (std::vector<char16_t>{0x00E9, 0x0080, 0x044F}));
  EXPECT_EQ(FakeLanguage::lastFlag, 1);

  // A host without a language service: everything through the built-in table.
  host.languageService = &FakeLanguage::none;
  text = u"a\u00E9";
  rtWideUpcase(text.data(), 2);
  EXPECT_EQ(text, u"A\u00C9");
  host.languageService = nullptr;
  text = u"\u00E9";
  rtWideUpcase(text.data(), 1);
  EXPECT_EQ(text, u"\u00C9");
  rtBindHost(previous);
}

TEST(WideText, EqualNoCase) {
  struct Case {
    std::u16string a;
    std::u16string b;
    int32_t expected;
  };
  const Case cases[] = {
      {u"Tidemark", u"tIDEMARK", 1},
      {u"", u"", 1},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 1},
      {u"\u0178", u"\u00FF", 1},
      {u"\u212A", u"K", 1},  // Kelvin sign lower-cases to k, as does K
      {u"\u0401\u042F", u"\u0451\u044F", 1},
      {u"\u03A3", u"\u03C2", 0},  // capital sigma lower-cases to U+03C3, not final sigma
      {u"abc", u"abd", 0},
      {u"Stra\u00DFe", u"STRASSE", 0},  // lengths differ
      {u"a", u"a ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtWideEqualNoCase(c.a.data(), static_cast<int64_t>(c.a.size()), c.b.data(),
                                static_cast<int64_t>(c.b.size())),
              c.expected);
  }
}

TEST(WideText, EqualNoCaseDoesNotReadTextsOfDifferentLengths) {
  // Pointers that must not be dereferenced: only the lengths decide.
  const auto* bogus = reinterpret_cast<const char16_t*>(alignof(char16_t));
  EXPECT_EQ(rtWideEqualNoCase(bogus, 3, bogus, 4), 0);
  EXPECT_EQ(rtWideEqualNoCase(nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(rtWideEqualNoCase(nullptr, 2, u"ab", 2), 0);
  EXPECT_EQ(rtWideEqualNoCase(u"ab", -1, u"ab", -1), 0);
}

TEST(WideText, TrimModes) {
  struct Case {
    std::u16string text;
    int32_t mode;
    int64_t expected;
  };
  const Case cases[] = {
      {u"ab  ", kMoTrimBlanks, 2},
      {u"ab \u00A0 ", kMoTrimBlanks, 4},  // mode 0 stops at the no-break space
      {u"ab\t ", kMoTrimBlanks, 3},
      {u"a b", kMoTrimBlanks, 3},  // inner blanks stay
      {u"ab \u00A0\u2007\u3000\u202F", kMoTrimSeparators, 2},
      {u"ab\u2028\u2029\u205F\u1680", kMoTrimSeparators, 2},
      {u"ab\t ", kMoTrimSeparators, 3},  // a tab is white space, not a separator
      {u"ab\u0085", kMoTrimSeparators, 3},
      {u"ab\u200B", kMoTrimSeparators, 3},  // zero-width space is neither
      {u"ab\t\n\v\f\r \u0085\u00A0", kMoTrimWhiteSpace, 2},
      {u"ab\u2000\u200A\u3000", 7, 2},  // any other mode trims white space
      {u"ab\u200B", kMoTrimWhiteSpace, 3},
      {u"ab\u180E", kMoTrimWhiteSpace, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtWideTrimLen(c.text.data(), static_cast<int64_t>(c.text.size()), c.mode), c.expected)
        << "mode " << c.mode;
  }
}

TEST(WideText, AllBlankTextTrimsToZeroInEveryMode) {
  const std::u16string blanks = u"    ";
  for (int32_t mode : {0, 1, 2, 3, -1}) {
    EXPECT_EQ(rtWideTrimLen(blanks.data(), 4, mode), 0) << "mode " << mode;
  }
  EXPECT_EQ(rtWideTrimLen(u"\u3000\u00A0", 2, kMoTrimSeparators), 0);
  EXPECT_EQ(rtWideTrimLen(u"\r\n", 2, kMoTrimWhiteSpace), 0);
  EXPECT_EQ(rtWideTrimLen(nullptr, 3, 0), 0);
  EXPECT_EQ(rtWideTrimLen(u"ab", 0, 0), 0);
  EXPECT_EQ(rtWideTrimLen(u"ab", -2, 0), 0);
}

// Every unit against the eleven ranges written out independently.
TEST(WideText, IsWideSpaceOverAllUnits) {
  auto expected = [](char32_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000;
  };
  int count = 0;
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const bool space = rtIsWideSpace(static_cast<char16_t>(u));
    EXPECT_EQ(space, expected(u)) << std::hex << static_cast<int>(u);
    count += space ? 1 : 0;
  }
  EXPECT_EQ(count, 5 + 1 + 1 + 1 + 1 + 11 + 1 + 1 + 1 + 1 + 1);
}

}  // namespace

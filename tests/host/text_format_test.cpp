// Tests of the host's UTF-16 text formatter: numbers against what the C library's snprintf
// writes for the same narrow format, the counted-text rule for UTF-16 and 8-bit texts, the
// buffer bounds and the refusal of malformed conversions.
#include "host/platform/text_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "tidemark/host/abi.h"

namespace {

constexpr int32_t kTooSmall = static_cast<int32_t>(kHostStatusBufferTooSmall);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr char16_t kSentinel = u'#';

struct Result {
  int32_t status = 0;
  int64_t length = -1;
  std::u16string text;  // the buffer up to its first zero (or up to the capacity)
};

// Formats into a buffer of `capacity` units followed by sentinels, and checks that nothing was
// written past the capacity.
Result formatWithCapacity(int64_t capacity, const char16_t* format, ...) {
  std::array<char16_t, 512> buffer;
  buffer.fill(kSentinel);
  Result result;
  va_list args;
  va_start(args, format);
  result.status = host::formatUtf16(format, 0, buffer.data(), capacity, &result.length, args);
  va_end(args);
  for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kSentinel) << "written past the capacity at " << i;
  }
  for (int64_t i = 0; i < capacity && buffer[i] != 0; ++i) result.text += buffer[i];
  return result;
}

// Formats with room to spare and expects success.
std::u16string formatted(const char16_t* format, ...) {
  std::array<char16_t, 512> buffer;
  buffer.fill(kSentinel);
  int64_t length = -1;
  va_list args;
  va_start(args, format);
  const int32_t status = host::formatUtf16(format, 0, buffer.data(), 512, &length, args);
  va_end(args);
  EXPECT_EQ(status, 0) << "format status";
  if (status != 0) return u"<failed>";
  EXPECT_EQ(buffer[length], 0) << "terminator";
  return std::u16string(buffer.data(), static_cast<size_t>(length));
}

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------------
// Numbers: each case is a narrow format and a value; the expected text is what snprintf gives
// for the same format and value, widened.

enum class Kind { kInt, kUnsigned, kInt64, kUint64, kDouble };
struct NumberCase {
  const char* format;
  Kind kind;
  int64_t integer;
  double real;
};

std::string cFormat(const NumberCase& c) {
  char text[512];
  switch (c.kind) {
    case Kind::kInt:
      std::snprintf(text, sizeof text, c.format, static_cast<int>(c.integer));
      break;
    case Kind::kUnsigned:
      std::snprintf(text, sizeof text, c.format, static_cast<unsigned>(c.integer));
      break;
    case Kind::kInt64:
      std::snprintf(text, sizeof text, c.format, static_cast<long long>(c.integer));
      break;
    case Kind::kUint64:
      std::snprintf(text, sizeof text, c.format, static_cast<unsigned long long>(c.integer));
      break;
    case Kind::kDouble:
      std::snprintf(text, sizeof text, c.format, c.real);
      break;
  }
  return text;
}

std::u16string hostFormat(const NumberCase& c) {
  const std::u16string wide = widen(c.format);
  switch (c.kind) {
    case Kind::kInt:
      return formatted(wide.c_str(), static_cast<int>(c.integer));
    case Kind::kUnsigned:
      return formatted(wide.c_str(), static_cast<unsigned>(c.integer));
    case Kind::kInt64:
      return formatted(wide.c_str(), static_cast<int64_t>(c.integer));
    case Kind::kUint64:
      return formatted(wide.c_str(), static_cast<uint64_t>(c.integer));
    case Kind::kDouble:
      return formatted(wide.c_str(), c.real);
  }
  return {};
}

TEST(FormatUtf16, NumbersMatchTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NumberCase cases[] = {
      {"%d", Kind::kInt, 0, 0},
      {"%d", Kind::kInt, -42, 0},
      {"%i", Kind::kInt, INT_MIN, 0},
      {"[%5d]", Kind::kInt, 42, 0},
      {"[%-5d]", Kind::kInt, 42, 0},
      {"[%05d]", Kind::kInt, -42, 0},
      {"[%-05d]", Kind::kInt, -42, 0},
      {"%+d", Kind::kInt, 7, 0},
      {"% d", Kind::kInt, 7, 0},
      {"[%.3d]", Kind::kInt, 5, 0},
      {"[%08.3d]", Kind::kInt, -5, 0},  // a precision turns the 0 flag off
      {"[%.0d]", Kind::kInt, 0, 0},     // no digits at all
      {"%u", Kind::kUnsigned, UINT_MAX, 0},
      {"%x", Kind::kUnsigned, 0xBEEF, 0},
      {"%X", Kind::kUnsigned, 0xBEEF, 0},
      {"[%#010x]", Kind::kUnsigned, 255, 0},
      {"[%#X]", Kind::kUnsigned, 255, 0},
      {"[%#o]", Kind::kUnsigned, 8, 0},
      {"%hd", Kind::kInt, 70000, 0},
      {"%hhu", Kind::kInt, 300, 0},
      {"%lld", Kind::kInt64, INT64_MIN, 0},
      {"%ld", Kind::kInt64, 1234567890123LL, 0},
      {"%li", Kind::kInt64, -1234567890123LL, 0},
      {"%lli", Kind::kInt64, -9, 0},
      {"[%20lld]", Kind::kInt64, 42, 0},
      {"%llu", Kind::kUint64, -1, 0},
      {"%lu", Kind::kUint64, INT64_MIN, 0},  // 2^63 as unsigned
      {"[%016llx]", Kind::kUint64, 0xDEADBEEFLL, 0},
      {"%g", Kind::kDouble, 0, 0.1},
      {"%g", Kind::kDouble, 0, 1e-5},
      {"%g", Kind::kDouble, 0, 123456789.0},
      {"%G", Kind::kDouble, 0, 1e-10},
      {"%#g", Kind::kDouble, 0, 1.0},
      {"[%-12g]", Kind::kDouble, 0, -2.5},
      {"[%20g]", Kind::kDouble, 0, DBL_MAX},
      {"%e", Kind::kDouble, 0, 6.02214076e23},
      {"%E", Kind::kDouble, 0, -1.5e-300},
      {"[%25.17e]", Kind::kDouble, 0, 1.0 / 3.0},
      {"%f", Kind::kDouble, 0, 2.0 / 3.0},
      {"[%9.6f]", Kind::kDouble, 0, 3.14159265358979},
      {"[%010.3f]", Kind::kDouble, 0, -3.14159},
      {"[%+.0f]", Kind::kDouble, 0, 2.5},  // round half to even
      {"%f", Kind::kDouble, 0, 1e300},     // more digits than a small buffer holds
      {"%.40f", Kind::kDouble, 0, 0.1},
      {"%F", Kind::kDouble, 0, 1.5},
      {"%a", Kind::kDouble, 0, 1.0},
      {"%A", Kind::kDouble, 0, -0.1},
      {"[%010f]", Kind::kDouble, 0, -inf},  // infinity pads with blanks, not zeros
      {"[%-6f]", Kind::kDouble, 0, inf},
      {"[%06g]", Kind::kDouble, 0, nan},
      {"%lf", Kind::kDouble, 0, 0.25},
      {"%lg", Kind::kDouble, 0, 0.25},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(hostFormat(c), widen(cFormat(c))) << c.format;
  }
}

TEST(FormatUtf16, StarWidthsAndPrecisionsOfNumbersFollowC) {
  char expected[128];
  std::snprintf(expected, sizeof expected, "[%*d][%-*d][%*d][%.*f][%*.*e][%.*d]", 6, 42, 6, 42, -6,
                42, 2, 3.14159, 25, 17, 0.1, -1, 7);
  EXPECT_EQ(formatted(u"[%*d][%-*d][%*d][%.*f][%*.*e][%.*d]", 6, 42, 6, 42, -6, 42, 2, 3.14159, 25,
                      17, 0.1, -1, 7),
            widen(expected));
}

TEST(FormatUtf16, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  const std::u16string text = formatted(u"%.2f %g", 1.5, 0.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, u"1.50 0.25");
}

// ---------------------------------------------------------------------------------------------
// Texts.

TEST(FormatUtf16, Utf16Texts) {
  const char16_t counted[] = {u'x', u'y', u'z'};  // no terminator: only a count makes it a text
  EXPECT_EQ(formatted(u"%s|%S|%ls", u"abc", u"de", u"f"), u"abc|de|f");
  EXPECT_EQ(formatted(u"[%5s][%-5s]", u"abc", u"abc"), u"[  abc][abc  ]");
  EXPECT_EQ(formatted(u"[%.2s]", u"abcdef"), u"[ab]");
  EXPECT_EQ(formatted(u"[%*s]", 3, counted), u"[xyz]");
  EXPECT_EQ(formatted(u"[%.*S]", 2, counted), u"[xy]");
  EXPECT_EQ(formatted(u"[%*s]", -1, u"zero-terminated"), u"[zero-terminated]");
  EXPECT_EQ(formatted(u"[%6.*s]", 3, counted), u"[   xyz]");
  EXPECT_EQ(formatted(u"[%-6.*s]", 3, counted), u"[xyz   ]");
  EXPECT_EQ(formatted(u"[%*.2s]", 3, counted), u"[xy]");
  // Both amounts starred: a pad width, then the length.
  EXPECT_EQ(formatted(u"[%*.*s]", 5, 2, counted), u"[   xy]");
  EXPECT_EQ(formatted(u"[%*.*s]", -5, 2, counted), u"[xy   ]");
  // A counted text may hold zero units.
  const char16_t withZero[] = {u'a', 0, u'b'};
  EXPECT_EQ(formatted(u"%.*s", 3, withZero), std::u16string(u"a\0b", 3));
  EXPECT_EQ(formatted(u"[%s][%.*s]", static_cast<const char16_t*>(nullptr), 0,
                      static_cast<const char16_t*>(nullptr)),
            u"[(null)][]");
}

TEST(FormatUtf16, CapsNeverSplitASurrogatePair) {
  const char16_t text[] = u"a\U0001F600b";  // a, a pair, b
  EXPECT_EQ(formatted(u"[%.2s]", text), u"[a]");
  EXPECT_EQ(formatted(u"[%.3s]", text), u"[a\U0001F600]");
  EXPECT_EQ(formatted(u"[%.1hs]", "\xF0\x9F\x98\x80"), u"[]");
}

TEST(FormatUtf16, EightBitTextsAreReadAsUtf8) {
  EXPECT_EQ(formatted(u"%hs", "plain"), u"plain");
  EXPECT_EQ(formatted(u"[%*hs]", 4, "vxpinion"), u"[vxpi]");
  EXPECT_EQ(formatted(u"[%.*hs]", 2, "ab"), u"[ab]");
  EXPECT_EQ(formatted(u"[%*hs]", -1, "all"), u"[all]");
  EXPECT_EQ(formatted(u"[%6hs][%-6.2hs]", "abc", "abc"), u"[   abc][ab    ]");
  EXPECT_EQ(formatted(u"%hs", "h\xC3\xA9llo \xE2\x82\xAC"), u"h\u00E9llo \u20AC");
  EXPECT_EQ(formatted(u"%hs", "\xF0\x9F\x98\x80"), u"\U0001F600");
  // Malformed input: one replacement per bad byte, never a read past the text.
  EXPECT_EQ(formatted(u"%hs", "a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(formatted(u"%hs", "\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(formatted(u"%hs", "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(formatted(u"%*hs", 2, "\xE2\x82\xAC"), u"\uFFFD\uFFFD");    // cut by its count
  EXPECT_EQ(formatted(u"%hs", "\xE2\x82"), u"\uFFFD\uFFFD");            // cut by its zero
  EXPECT_EQ(formatted(u"[%hs]", static_cast<const char*>(nullptr)), u"[(null)]");
}

TEST(FormatUtf16, UnitsAndPercent) {
  EXPECT_EQ(formatted(u"%c%c", u'A', 0x263A), u"A\u263A");
  EXPECT_EQ(formatted(u"[%3c][%-3c][%*c]", u'x', u'y', 2, u'z'), u"[  x][y  ][ z]");
  EXPECT_EQ(formatted(u"100%%"), u"100%");
}

TEST(FormatUtf16, TraceLineWithCountedNames) {
  EXPECT_EQ(formatted(u"%*hs: TRACE STATUS RETURN FROM: %*hs/line=%d", 8, "vxpinion", 7,
                      "vxosierXX", 120),
            u"vxpinion: TRACE STATUS RETURN FROM: vxosier/line=120");
}

TEST(FormatUtf16, CountedFormatStopsAtItsLength) {
  int64_t length = 0;
  char16_t buffer[16];
  auto call = [&](const char16_t* fmt, int64_t fmtLength, ...) {
    va_list args;
    va_start(args, fmtLength);
    const int32_t status = host::formatUtf16(fmt, fmtLength, buffer, 16, &length, args);
    va_end(args);
    return status;
  };
  EXPECT_EQ(call(u"%d-tail", 2, 42), 0);
  EXPECT_EQ(std::u16string(buffer, length), u"42");
  // A conversion cut by the format's length is malformed.
  EXPECT_EQ(call(u"ab%d", 3, 42), kInvalid);
}

// ---------------------------------------------------------------------------------------------
// Buffer bounds.

TEST(FormatUtf16, ExactFitAndOneTooSmall) {
  Result fit = formatWithCapacity(7, u"abc%d", 123);
  EXPECT_EQ(fit.status, 0);
  EXPECT_EQ(fit.length, 6);
  EXPECT_EQ(fit.text, u"abc123");

  Result small = formatWithCapacity(6, u"abc%d", 123);
  EXPECT_EQ(small.status, kTooSmall);
  EXPECT_EQ(small.length, 6);       // the length the text needs
  EXPECT_EQ(small.text, u"abc12");  // what fits, zero-terminated

  Result text = formatWithCapacity(3, u"%s", u"abcdef");
  EXPECT_EQ(text.status, kTooSmall);
  EXPECT_EQ(text.text, u"ab");

  Result empty = formatWithCapacity(1, u"");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.length, 0);
}

TEST(FormatUtf16, CapacityZeroWritesNothing) {
  Result none = formatWithCapacity(0, u"abc");
  EXPECT_EQ(none.status, kTooSmall);
  EXPECT_EQ(none.length, 3);
  Result emptyText = formatWithCapacity(0, u"");
  EXPECT_EQ(emptyText.status, kTooSmall);  // even the terminator needs a place

  // A null buffer with capacity 0 measures.
  int64_t length = 0;
  auto measure = [&](const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int32_t status = host::formatUtf16(fmt, 0, nullptr, 0, &length, args);
    va_end(args);
    return status;
  };
  EXPECT_EQ(measure(u"%s=%d", u"count", 12345), kTooSmall);
  EXPECT_EQ(length, 11);
}

TEST(FormatUtf16, HugeWidthIsCountedNotWritten) {
  Result wide = formatWithCapacity(16, u"%1000000000d", 7);
  EXPECT_EQ(wide.status, kTooSmall);
  EXPECT_EQ(wide.length, 1000000000);
  EXPECT_EQ(wide.text, std::u16string(15, u' '));
}

TEST(FormatUtf16, BadArgumentsAreRefused) {
  char16_t buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  int64_t length = 9;
  auto call = [&](const char16_t* fmt, char16_t* buf, int64_t capacity, ...) {
    va_list args;
    va_start(args, capacity);
    const int32_t status = host::formatUtf16(fmt, 0, buf, capacity, &length, args);
    va_end(args);
    return status;
  };
  EXPECT_EQ(call(nullptr, buffer, 4), kInvalid);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(call(u"x", buffer, -1), kInvalid);
  EXPECT_EQ(call(u"x", nullptr, 4), kInvalid);
  EXPECT_EQ(length, 0);
}

// ---------------------------------------------------------------------------------------------
// Malformed conversions give kHostStatusInvalid and an empty text.

TEST(FormatUtf16, MalformedConversionsAreRefused) {
  const char16_t* const cases[] = {
      u"%",              // nothing after the percent sign
      u"abc%",           //
      u"%5",             // no conversion letter
      u"%.",             //
      u"%q",             // unknown letter
      u"%n",             // a format never writes through its arguments
      u"%Lf",            // long double is not passed
      u"%hS",            // sizes that do not apply
      u"%lls",           //
      u"%hc",            //
      u"%hf",            //
      u"%.5c",           // a precision on a unit
      u"%5%",            // only a bare %%
      u"%.70000f",       // an absurd precision
      u"%99999999999d",  // a width beyond int
  };
  for (const char16_t* fmt : cases) {
    Result result = formatWithCapacity(32, fmt, 1, 2, 3);
    EXPECT_EQ(result.status, kInvalid)
        << std::string(fmt, fmt + std::char_traits<char16_t>::length(fmt));
    EXPECT_EQ(result.length, 0);
    EXPECT_EQ(result.text, u"");
  }
  // Text before the bad conversion is not left behind.
  Result partial = formatWithCapacity(32, u"value %d then %y", 5);
  EXPECT_EQ(partial.status, kInvalid);
  EXPECT_EQ(partial.text, u"");
}

// ---------------------------------------------------------------------------------------------
// The argument list is copied, not consumed; the string form grows as needed.

int32_t formatTwice(std::u16string& first, std::u16string& second, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int32_t status = host::formatUtf16ToString(fmt, 0, first, args);
  if (status == 0) status = host::formatUtf16ToString(fmt, 0, second, args);
  va_end(args);
  return status;
}

TEST(FormatUtf16, ToStringGrowsAndLeavesTheArgumentsUnused) {
  std::u16string first, second;
  ASSERT_EQ(formatTwice(first, second, u"%s:%300d:%g", u"id", 5, 0.5), 0);
  EXPECT_EQ(first.size(), 3u + 300u + 1u + 3u);
  EXPECT_EQ(first.substr(0, 3), u"id:");
  EXPECT_EQ(first.substr(first.size() - 5), u"5:0.5");
  EXPECT_EQ(first, second);
  EXPECT_EQ(formatTwice(first, second, u"%y"), kInvalid);
}

}  // namespace

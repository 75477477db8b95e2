// Tests of the missing-value helpers: the code character of each missing value and the scan
// of an array for missing values, checked on the bit patterns rather than on NaN tests.
#include "runtime/missing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// Expected patterns written out by hand: 0xFFFF, then the code byte, then 40 zero bits.
// Letters: the k-th letter (A = 0) has code 0xBE - k.
TEST(Missing, CodeCharacters) {
  struct Case {
    char16_t unit;
    uint64_t bits;
  };
  const Case cases[] = {
      {u'.', 0xFFFFD10000000000ull},
      {u'_', 0xFFFFD20000000000ull},
      {u'-', 0xFFFFD20000000000ull},
      {u'A', 0xFFFFBE0000000000ull},
      {u'a', 0xFFFFBE0000000000ull},
      {u'b', 0xFFFFBD0000000000ull},
      {u'B', 0xFFFFBD0000000000ull},
      {u'M', 0xFFFFB20000000000ull},
      {u'z', 0xFFFFA50000000000ull},
      {u'Z', 0xFFFFA50000000000ull},
      // Anything else is the ordinary missing value.
      {u'@', 0xFFFFD10000000000ull},  // just below 'A'
      {u'[', 0xFFFFD10000000000ull},  // just above 'Z'
      {u'`', 0xFFFFD10000000000ull},  // just below 'a'
      {u'{', 0xFFFFD10000000000ull},  // just above 'z'
      {u'0', 0xFFFFD10000000000ull},
      {0x00C4, 0xFFFFD10000000000ull},  // a letter outside ASCII
      {0xFF21, 0xFFFFD10000000000ull},  // full-width A
      {0, 0xFFFFD10000000000ull},
  };
  for (const Case& c : cases) {
    const double value = rtMissingFromChar(c.unit);
    EXPECT_EQ(bitsOf(value), c.bits) << "unit " << int{c.unit};
    EXPECT_TRUE(rtIsMissing(value));
  }
  EXPECT_EQ(bitsOf(rtMissingFromChar(u'.')), bitsOf(kRtMissing));
}

TEST(Missing, HasMissingScansEveryValue) {
  std::vector<double> values = {0.0, -1.5, 1e308, std::numeric_limits<double>::infinity()};
  EXPECT_FALSE(rtHasMissing(values.data(), static_cast<int64_t>(values.size())));

  // An ordinary quiet NaN is not a missing value: its top 16 bits are 0x7FF8.
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(rtHasMissing(values.data(), static_cast<int64_t>(values.size())));

  for (char16_t code : {u'.', u'_', u'Q'}) {
    std::vector<double> withMissing = values;
    withMissing.push_back(rtMissingFromChar(code));
    EXPECT_TRUE(rtHasMissing(withMissing.data(), static_cast<int64_t>(withMissing.size())));
    // The count bounds the scan: the missing value in the last place is not seen.
    EXPECT_FALSE(rtHasMissing(withMissing.data(), static_cast<int64_t>(values.size())));
  }
  const double first[] = {kRtMissing, 1.0};
  EXPECT_TRUE(rtHasMissing(first, 2));
  EXPECT_FALSE(rtHasMissing(first, 0));
  EXPECT_FALSE(rtHasMissing(first, -4));
  EXPECT_FALSE(rtHasMissing(nullptr, 3));
}

}  // namespace

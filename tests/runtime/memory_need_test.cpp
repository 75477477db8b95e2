// Array sizes counted without overflow and checked against a memory bound: a size whose count
// overflows or is negative must never fit, and an exact fit must.
#include "runtime/memory_need.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/memory_headroom.h"

namespace {

constexpr int64_t kMax = INT64_MAX;

TEST(MemoryNeed, ProductsOfCountsAndSizes) {
  struct Case {
    std::initializer_list<int64_t> factors;
    int64_t bytes;
  };
  const Case cases[] = {
      {{}, 1},
      {{0, 8}, 0},
      {{999, 999, 1500, 8}, int64_t{999} * 999 * 1500 * 8},  // 11,976,012,000
      {{5000, 5000, 8}, 200000000},
      {{-1, 8}, kMax},                   // a negative count
      {{int64_t{1} << 62, 2}, kMax},     // 2^63 overflows
      {{int64_t{1} << 61, 2, 2}, kMax},  // the overflow in a later factor
      {{3037000500, 3037000500}, kMax},  // just above sqrt(2^63)
      {{3037000499, 3037000499}, int64_t{3037000499} * 3037000499},
  };
  for (const Case& c : cases) EXPECT_EQ(rtProductBytes(c.factors), c.bytes);
}

TEST(MemoryNeed, SumsSaturate) {
  EXPECT_EQ(rtSumBytes(1, 2), 3);
  EXPECT_EQ(rtSumBytes(kMax, 0), kMax);
  EXPECT_EQ(rtSumBytes(0, kMax), kMax);
  EXPECT_EQ(rtSumBytes(kMax - 1, 2), kMax);
  EXPECT_EQ(rtSumBytes(kMax - 2, 1), kMax - 1);
}

TEST(MemoryNeed, FitsOnlyWithinTheAvailableBytes) {
  EXPECT_TRUE(rtMemoryNeedAgainst(100, 100).fits);  // an exact fit
  EXPECT_FALSE(rtMemoryNeedAgainst(101, 100).fits);
  EXPECT_FALSE(rtMemoryNeedAgainst(kMax, kMax - 1).fits);
  EXPECT_FALSE(rtMemoryNeedAgainst(-1, 100).fits);  // an impossible count
  const RtMemoryNeed need = rtMemoryNeedAgainst(24, 7);
  EXPECT_EQ(need.needed, 24);
  EXPECT_EQ(need.available, 7);
  // Against the process's headroom: nothing, and an overflowed size.
  EXPECT_TRUE(rtMemoryNeed(0).fits);
  EXPECT_FALSE(rtMemoryNeed(kMax).fits || rtMemoryHeadroomBytes() == kMax);
}

TEST(MemoryNeed, TextsInTheUnitsOfTheMessages) {
  EXPECT_EQ(rtMemoryText(11976012000), "12.0 GB");
  EXPECT_EQ(rtMemoryText(1900000000), "1.9 GB");
  EXPECT_EQ(rtMemoryText(157000000), "157 MB");
  EXPECT_EQ(rtMemoryText(12000), "12 KB");
  EXPECT_EQ(rtMemoryText(kMax), "more than 9e18 bytes");
}

}  // namespace

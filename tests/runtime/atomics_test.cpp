// Tests of the atomic word operations (single-threaded results and contention from several
// threads), the tagged atomic word's set-up and release, and rtMinInt.
#include "runtime/atomics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(Atomics, AddGivesTheNewValue) {
  int64_t word = 1;
  EXPECT_EQ(rtAtomicAdd(&word, -1), 0);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(rtAtomicAdd(&word, 5), 5);
  EXPECT_EQ(rtAtomicAdd(&word, -7), -2);
  EXPECT_EQ(rtAtomicAdd(&word, 0), -2);
  int64_t big = int64_t{1} << 40;
  EXPECT_EQ(rtAtomicAdd(&big, int64_t{1} << 40), int64_t{1} << 41);  // full 64-bit width
  EXPECT_EQ(rtAtomicAdd(nullptr, 3), 0);
}

TEST(Atomics, CompareSwapReplacesOnlyTheExpectedValue) {
  int64_t word = 7;
  EXPECT_EQ(rtCompareSwap(&word, 6, 100), 0);
  EXPECT_EQ(word, 7);
  EXPECT_EQ(rtCompareSwap(&word, 7, 100), 1);
  EXPECT_EQ(word, 100);
  EXPECT_EQ(rtCompareSwap(&word, 7, 200), 0);  // the old value no longer matches
  EXPECT_EQ(word, 100);
  int64_t wide = int64_t{3} << 33;  // only the low halves of the two values agree
  EXPECT_EQ(rtCompareSwap(&wide, int64_t{1} << 33, 0), 0);
  EXPECT_EQ(rtCompareSwap(nullptr, 0, 1), 0);
}

constexpr int kThreads = 8;
constexpr int kRounds = 20000;

TEST(Atomics, AddUnderContentionLosesNothing) {
  int64_t word = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&word, t] {
      // Odd threads count down by one, even threads up by three.
      const int64_t step = (t % 2 == 0) ? 3 : -1;
      for (int i = 0; i < kRounds; ++i) rtAtomicAdd(&word, step);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(word, int64_t{kRounds} * (kThreads / 2) * (3 - 1));
}

TEST(Atomics, CompareSwapUnderContentionLetsOneWinnerPerValue) {
  // Each thread increments through a compare-and-swap loop; a lost update would leave the
  // total short, and the successful swaps must add up exactly.
  int64_t word = 0;
  std::vector<int64_t> wins(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&word, &wins, t] {
      for (int i = 0; i < kRounds; ++i) {
        int64_t seen = rtAtomicAdd(&word, 0);
        while (rtCompareSwap(&word, seen, seen + 1) == 0) seen = rtAtomicAdd(&word, 0);
        ++wins[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(word, int64_t{kThreads} * kRounds);
  int64_t total = 0;
  for (int64_t w : wins) total += w;
  EXPECT_EQ(total, word);
}

TEST(Atomics, TaggedWordSetUpUseAndRelease) {
  RtTaggedWord word{};
  EXPECT_FALSE(rtTaggedWordInUse(&word));
  rtTaggedWordInit(&word, 1);
  EXPECT_EQ(word.tag, 3157);
  EXPECT_TRUE(rtTaggedWordInUse(&word));
  EXPECT_EQ(rtAtomicAdd(&word.value, 1), 2);
  EXPECT_EQ(rtAtomicAdd(&word.value, -2), 0);
  rtTaggedWordRelease(&word);
  EXPECT_EQ(word.tag, 0);
  EXPECT_FALSE(rtTaggedWordInUse(&word));
  EXPECT_FALSE(rtTaggedWordInUse(nullptr));
  rtTaggedWordInit(nullptr, 1);
  rtTaggedWordRelease(nullptr);
}

TEST(Atomics, MinInt) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(rtMinInt(3, 5), 3);
  EXPECT_EQ(rtMinInt(5, 3), 3);
  EXPECT_EQ(rtMinInt(-4, -4), -4);
  EXPECT_EQ(rtMinInt(kMin, kMax), kMin);
  EXPECT_EQ(rtMinInt(kMax, -1), -1);
}

}  // namespace

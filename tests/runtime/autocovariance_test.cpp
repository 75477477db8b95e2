// Tests of the mean and autocovariances with missing values: every expected value below was
// worked out by hand from the definition (centre by the mean of the present values, sum the
// complete lagged products, divide by n when no pair was incomplete, else by the complete
// pairs), shown in the comments.
#include "runtime/autocovariance.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/missing.h"

namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// 1..5: mean 3, centred -2 -1 0 1 2.
//   lag 0: 4+1+0+1+4 = 10, /5 = 2
//   lag 1: 2+0+0+2 = 4, /5 = 0.8 (divided by n, not by the 4 pairs)
//   lag 2: 0-1+0 = -1, /5 = -0.2
//   lag 3: -2-2 = -4, /5 = -0.8
TEST(RtMeanVariance, CompleteSeriesDividesByN) {
  std::vector<double> series = {1, 2, 3, 4, 5};
  double mean = 0;
  double acov[4];
  int64_t pairs[4];
  EXPECT_EQ(rtMeanVariance(series.data(), 5, 3, &mean, acov, pairs), 5);
  EXPECT_DOUBLE_EQ(mean, 3.0);
  EXPECT_EQ(series, (std::vector<double>{-2, -1, 0, 1, 2}));  // centred in place
  const double expected[] = {2.0, 0.8, -0.2, -0.8};
  const int64_t expectedPairs[] = {5, 4, 3, 2};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(acov[k], expected[k]) << "lag " << k;
    EXPECT_EQ(pairs[k], expectedPairs[k]) << "lag " << k;
  }
}

// 2 . 3 7 (with a lettered missing value): mean of 2, 3, 7 is 4; centred -2 . -1 3.
//   lag 0: 4+1+9 = 14 over 3 complete pairs (one incomplete) = 14/3
//   lag 1: (-2,.) (.,-1) (-1,3): one complete, -3/1 = -3
//   lag 2: (-2,-1) (.,3): one complete, 2/1 = 2
//   lag 3: (-2,3): the only pair is complete, so divided by n: -6/4 = -1.5
//   lag 4: no pair at all: missing, count 0
TEST(RtMeanVariance, MissingValuesChangeTheDivisor) {
  const double missingC = rtMissingWithCode(kRtMissingCodeLetterA - 2);
  std::vector<double> series = {2, missingC, 3, 7};
  double mean = 0;
  double acov[5];
  int64_t pairs[5];
  EXPECT_EQ(rtMeanVariance(series.data(), 4, 4, &mean, acov, pairs), 3);
  EXPECT_DOUBLE_EQ(mean, 4.0);
  EXPECT_EQ(series[0], -2.0);
  EXPECT_EQ(bitsOf(series[1]), bitsOf(missingC));  // the missing value keeps its code
  EXPECT_EQ(series[2], -1.0);
  EXPECT_EQ(series[3], 3.0);
  const double expected[] = {14.0 / 3.0, -3.0, 2.0, -1.5};
  const int64_t expectedPairs[] = {3, 1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(acov[k], expected[k]) << "lag " << k;
    EXPECT_EQ(pairs[k], expectedPairs[k]) << "lag " << k;
  }
  EXPECT_EQ(bitsOf(acov[4]), bitsOf(kRtMissing));
  EXPECT_EQ(pairs[4], 0);
}

// Without a mean the series is taken as centred and left alone: 1 . 3 .
//   lag 0: 1+9 = 10 over 2 complete pairs = 5
//   lag 1: (1,.) (.,3) (3,.): all incomplete: missing, count 0
//   lag 2: (1,3) (.,.): 3/1 = 3
//   lag 3: (1,.): missing, count 0
TEST(RtMeanVariance, WithoutMeanLeavesSeriesAndMarksLagsWithNoCompletePair) {
  std::vector<double> series = {1, kRtMissing, 3, kRtMissing};
  const std::vector<uint64_t> before = {bitsOf(1), bitsOf(kRtMissing), bitsOf(3),
                                        bitsOf(kRtMissing)};
  double acov[4];
  int64_t pairs[4];
  EXPECT_EQ(rtMeanVariance(series.data(), 4, 3, nullptr, acov, pairs), 2);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(bitsOf(series[t]), before[t]);
  EXPECT_DOUBLE_EQ(acov[0], 5.0);
  EXPECT_EQ(pairs[0], 2);
  EXPECT_EQ(bitsOf(acov[1]), bitsOf(kRtMissing));
  EXPECT_EQ(pairs[1], 0);
  EXPECT_DOUBLE_EQ(acov[2], 3.0);
  EXPECT_EQ(pairs[2], 1);
  EXPECT_EQ(bitsOf(acov[3]), bitsOf(kRtMissing));
  EXPECT_EQ(pairs[3], 0);
}

TEST(RtMeanVariance, FewerThanTwoPresentValuesWithMean) {
  std::vector<double> series = {kRtMissing, 4.0, kRtMissing};
  double mean = 123.0;
  double acov[2] = {9, 9};
  int64_t pairs[2] = {9, 9};
  EXPECT_EQ(rtMeanVariance(series.data(), 3, 1, &mean, acov, pairs), 1);
  EXPECT_EQ(series[1], 4.0);     // unchanged
  EXPECT_EQ(mean, 123.0);        // not stored
  for (int k = 0; k < 2; ++k) {  // lags marked as not computed, never left unset
    EXPECT_EQ(bitsOf(acov[k]), bitsOf(kRtMissing));
    EXPECT_EQ(pairs[k], 0);
  }
}

TEST(RtMeanVariance, NoPresentValueGivesZero) {
  std::vector<double> series = {kRtMissing, kRtMissing};
  double acov[1];
  int64_t pairs[1];
  EXPECT_EQ(rtMeanVariance(series.data(), 2, 0, nullptr, acov, pairs), 0);
  EXPECT_EQ(bitsOf(acov[0]), bitsOf(kRtMissing));
  double mean = 0;
  EXPECT_EQ(rtMeanVariance(series.data(), 2, 0, &mean, acov, pairs), 0);
}

TEST(RtMeanVariance, UnusableArgumentsGiveZero) {
  double series[3] = {1, 2, 3};
  double acov[3];
  int64_t pairs[3];
  EXPECT_EQ(rtMeanVariance(series, -1, 0, nullptr, acov, pairs), 0);
  EXPECT_EQ(rtMeanVariance(series, 3, -1, nullptr, acov, pairs), 0);
  EXPECT_EQ(rtMeanVariance(nullptr, 3, 0, nullptr, acov, pairs), 0);
  EXPECT_EQ(rtMeanVariance(series, 3, 0, nullptr, nullptr, pairs), 0);
  EXPECT_EQ(rtMeanVariance(series, 3, 0, nullptr, acov, nullptr), 0);
  EXPECT_EQ(rtMeanVariance(nullptr, 0, 0, nullptr, acov, pairs), 0);  // empty series
}

// The lagged-product sum about a given centre, by hand. x = 1, 4, missing, 2, 5 about 3:
// deviations -2, 1, ., -1, 2.
//   lag 0 without a mask: 4 + 1 + 1 + 4 = 10 over 4 pairs
//   lag 1: (-2)(1) + (-1)(2) = -4 over 2 pairs (the pairs touching the gap are skipped)
//   lag 3: (-2)(-1) + (1)(2) = 4 over 2 pairs; lag 5 and beyond: no pair
// With the mask 1 1 1 0 1 the mask alone decides: position 3 is skipped and the missing value
// at position 2 counts as valid.
//   lag 3: (1, 4) only, (1)(2) = 2; lag 4: (0, 4), (-2)(2) = -4
//   lag 2: (0, 2) and (2, 4), both carrying the missing value: not a number
TEST(RtLaggedProductSum, CentreMissingValuesAndMask) {
  const double x[] = {1, 4, kRtMissing, 2, 5};
  int64_t pairs = -1;
  EXPECT_EQ(rtLaggedProductSum(x, nullptr, 5, 0, 3.0, &pairs), 10.0);
  EXPECT_EQ(pairs, 4);
  EXPECT_EQ(rtLaggedProductSum(x, nullptr, 5, 1, 3.0, &pairs), -4.0);
  EXPECT_EQ(pairs, 2);
  EXPECT_EQ(rtLaggedProductSum(x, nullptr, 5, 3, 3.0, &pairs), 4.0);
  EXPECT_EQ(pairs, 2);
  EXPECT_EQ(rtLaggedProductSum(x, nullptr, 5, 5, 3.0, &pairs), 0.0);
  EXPECT_EQ(pairs, 0);
  const uint8_t mask[] = {1, 1, 1, 0, 1};
  EXPECT_EQ(rtLaggedProductSum(x, mask, 5, 3, 3.0, &pairs), 2.0);
  EXPECT_EQ(pairs, 1);
  EXPECT_EQ(rtLaggedProductSum(x, mask, 5, 4, 3.0, &pairs), -4.0);
  EXPECT_EQ(pairs, 1);
  EXPECT_TRUE(std::isnan(rtLaggedProductSum(x, mask, 5, 2, 3.0, &pairs)));
  EXPECT_EQ(pairs, 2);
}

}  // namespace

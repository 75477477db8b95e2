// Tests of the descriptive statistics of a series: every code over a series with missing
// values, medians of odd, even and single counts (in place and in a separate compact array),
// the geometric mean's zero and negative values, the overflow guard and refused arguments.
// Expected values are worked by hand or with plain python3, as each comment shows.
#include "framework/series_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "runtime/missing.h"

namespace {

using Values = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();
const double kMissingA = rtMissingWithCode(kRtMissingCodeLetterA);
const double kMissingUnderscore = rtMissingWithCode(kRtMissingCodeUnderscore);

bool isOrdinaryMissing(double x) {
  return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kRtMissing);
}

struct Result {
  int32_t status;
  double value;
  int32_t used;
};

// One statistic of a copy of `values`, compacting into a separate array.
Result statistic(const Values& values, int32_t code) {
  Values compact(values.size(), 0.0);
  double out = -1.0;
  int32_t used = -1;
  const int32_t status = moSeriesStatistic(values.data(), static_cast<int32_t>(values.size()), code,
                                           compact.data(), &out, &used);
  return {status, out, used};
}

// Non-missing values 3 1 4 1 5 9 2 6 (8 of them), three kinds of missing value between them:
// sum 31, mean 31/8; sorted 1 1 2 3 4 5 6 9, median (3 + 4) / 2; geometric mean
// 6480^(1/8) = 2.9953451699808027 (python3: 6480 ** (1 / 8)).
TEST(MoSeriesStatistic, EveryCodeSkipsMissingValues) {
  const Values series = {3, kRtMissing, 1, 4, kMissingA, 1, 5, 9, 2, 6, kMissingUnderscore};
  struct Case {
    int32_t code;
    double expected;
  };
  const Case cases[] = {{kMoStatMinimum, 1.0}, {kMoStatMaximum, 9.0},
                        {kMoStatSum, 31.0},    {kMoStatMean, 3.875},
                        {kMoStatMedian, 3.5},  {kMoStatGeometricMean, 2.9953451699808027}};
  for (const Case& c : cases) {
    const Result r = statistic(series, c.code);
    EXPECT_EQ(r.status, kMoStatOk) << "code " << c.code;
    EXPECT_NEAR(r.value, c.expected, 1e-14 * c.expected) << "code " << c.code;
    EXPECT_EQ(r.used, 8) << "code " << c.code;
  }
}

// Odd count: the middle value; even count: the mean of the two middle values; one value: that
// value. Checked with a separate compact array (values untouched) and with the series as its
// own compact array.
TEST(MoSeriesStatistic, MedianOfOddEvenAndSingleCounts) {
  struct Case {
    Values values;
    double median;
    int32_t used;
  };
  Values oneTo1001(1001);
  std::iota(oneTo1001.begin(), oneTo1001.end(), 1.0);
  std::shuffle(oneTo1001.begin(), oneTo1001.end(), std::mt19937_64(9));
  Values oneTo1000 = oneTo1001;
  oneTo1000.erase(std::find(oneTo1000.begin(), oneTo1000.end(), 1001.0));
  const Case cases[] = {
      {{7}, 7, 1},
      {{kRtMissing, 7, kMissingA}, 7, 1},
      {{2, 9, 4}, 4, 3},
      {{8, 1, 6, 3}, 4.5, 4},  // (3 + 6) / 2
      {{5, 5, 1, 5}, 5, 4},    // 1 5 5 5
      {{9, 1}, 5, 2},          // (1 + 9) / 2
      {{kRtMissing, 10, kRtMissing, 20}, 15, 2},
      {oneTo1001, 501, 1001},               // the 501st of 1..1001
      {oneTo1000, 500.5, 1000},             // (500 + 501) / 2
      {{kLargest, kLargest}, kLargest, 2},  // no overflow on the way to the mean
      {{-kLargest, kLargest, 0}, 0, 3},
  };
  for (const Case& c : cases) {
    const Result separate = statistic(c.values, kMoStatMedian);
    EXPECT_EQ(separate.status, kMoStatOk);
    EXPECT_EQ(separate.value, c.median);
    EXPECT_EQ(separate.used, c.used);

    Values inPlace = c.values;
    double out = 0;
    int32_t used = 0;
    EXPECT_EQ(moSeriesStatistic(inPlace.data(), static_cast<int32_t>(inPlace.size()), kMoStatMedian,
                                inPlace.data(), &out, &used),
              kMoStatOk);
    EXPECT_EQ(out, c.median);
    EXPECT_EQ(used, c.used);
  }

  // A separate compact array leaves the series as it was.
  const Values series = {8, kRtMissing, 1, 6, 3};
  Values copy = series;
  Values compact(series.size());
  double out = 0;
  int32_t used = 0;
  ASSERT_EQ(moSeriesStatistic(copy.data(), 5, kMoStatMedian, compact.data(), &out, &used), 0);
  for (size_t i = 0; i < series.size(); ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(copy[i]), std::bit_cast<uint64_t>(series[i]));
  }
}

// A zero contributes -709.782712893384 to the mean logarithm, so the mean is tiny but not 0:
//   {0, 4}:       python3: math.exp((-709.782712893384 + math.log(4)) / 2)
//                 = 1.491668146240062e-154
//   {0, 2, 0, 50}: math.exp((2 * -709.782712893384 + math.log(100)) / 4)
//                 = 2.3585344276198476e-154
//   {4, 9}:       sqrt(36) = 6
// The tolerance allows for the runtime's exponential, whose relative error grows to about
// 1e-14 at arguments near -355.
TEST(MoSeriesStatistic, GeometricMeanWithZerosAndNegatives) {
  struct Case {
    Values values;
    double expected;
  };
  const Case cases[] = {{{0, 4}, 1.491668146240062e-154},
                        {{0, 2, kRtMissing, 0, 50}, 2.3585344276198476e-154},
                        {{4, kMissingA, 9}, 6.0}};
  for (const Case& c : cases) {
    const Result r = statistic(c.values, kMoStatGeometricMean);
    EXPECT_EQ(r.status, kMoStatOk);
    EXPECT_GT(r.value, 0.0);
    EXPECT_NEAR(r.value, c.expected, 1e-12 * c.expected);
  }

  // A negative value stops it with -5 wherever it stands, even after a zero.
  for (const Values& values : {Values{2, -1, 3}, Values{0, 5, -0.25}, Values{-kInf}}) {
    const Result r = statistic(values, kMoStatGeometricMean);
    EXPECT_EQ(r.status, kMoStatNegativeLog);
    EXPECT_TRUE(isOrdinaryMissing(r.value));
    EXPECT_EQ(r.used, 0);
  }
  // -0.0 is a zero, not a negative value: {-0.0, 4} gives the same as {0, 4}.
  EXPECT_NEAR(statistic({-0.0, 4}, kMoStatGeometricMean).value, 1.491668146240062e-154,
              1e-12 * 1.491668146240062e-154);
}

// The guarded sum refuses a term when the sum and the term share a sign and either exceeds
// 1.7976931348623155e304: 1e304 + 1e304 = 2e304 is allowed, a third 1e304 is not (the sum
// 2e304 is over the guard); mixed signs never trip it. The geometric mean overflows when its
// mean logarithm reaches ln(largest double), as it does for a series of largest doubles, and
// for an infinite value.
TEST(MoSeriesStatistic, OverflowGivesStatusMinusFour) {
  struct Case {
    Values values;
    int32_t code;
    int32_t status;
    double expected;  // when the status is 0
  };
  const Case cases[] = {
      {{1e304, 1e304}, kMoStatSum, kMoStatOk, 2e304},
      {{1e304, 1e304, 1e304}, kMoStatSum, kMoStatOverflow, 0},
      {{1e304, 1e304, 1e304}, kMoStatMean, kMoStatOverflow, 0},
      {{-1e304, -1e304, -1e304}, kMoStatSum, kMoStatOverflow, 0},
      {{1e305}, kMoStatSum, kMoStatOverflow, 0},
      {{1e304, -1e304, 1e304, -1e304, 1e304}, kMoStatMean, kMoStatOk, 2e303},
      {{kInf}, kMoStatSum, kMoStatOverflow, 0},
      {{kLargest, kLargest, kLargest}, kMoStatGeometricMean, kMoStatOverflow, 0},
      {{1.0, kInf}, kMoStatGeometricMean, kMoStatOverflow, 0},
  };
  for (const Case& c : cases) {
    const Result r = statistic(c.values, c.code);
    EXPECT_EQ(r.status, c.status) << "code " << c.code << " first value " << c.values[0];
    if (c.status == kMoStatOk) {
      EXPECT_EQ(r.value, c.expected);
    } else {
      EXPECT_TRUE(isOrdinaryMissing(r.value));
      EXPECT_EQ(r.used, 0);
    }
  }
}

// Infinities are their own extremes; a NaN that is not a missing value (a computation gone
// wrong) makes the minimum, maximum, sum and median NaN rather than a made-up number.
TEST(MoSeriesStatistic, NonFiniteValues) {
  EXPECT_EQ(statistic({kInf, kRtMissing}, kMoStatMinimum).value, kInf);
  EXPECT_EQ(statistic({-kInf, kRtMissing}, kMoStatMaximum).value, -kInf);
  EXPECT_EQ(statistic({3, kInf, -kInf}, kMoStatMedian).value, 3.0);
  for (const int32_t code : {kMoStatMinimum, kMoStatMaximum, kMoStatSum, kMoStatMedian}) {
    for (const Values& values : {Values{1, kNaN, 0}, Values{kNaN, 2, 5}, Values{4, 7, kNaN}}) {
      const Result r = statistic(values, code);
      EXPECT_EQ(r.status, kMoStatOk) << "code " << code;
      EXPECT_TRUE(std::isnan(r.value) && !rtIsMissing(r.value)) << "code " << code;
      EXPECT_EQ(r.used, 3);
    }
  }
}

TEST(MoSeriesStatistic, NoValueGivesStatusMinusThree) {
  const Values allMissing = {kRtMissing, kMissingA, kMissingUnderscore};
  for (int32_t code = kMoStatMinimum; code <= kMoStatGeometricMean; ++code) {
    const Result r = statistic(allMissing, code);
    EXPECT_EQ(r.status, kMoStatNoValues) << "code " << code;
    EXPECT_TRUE(isOrdinaryMissing(r.value)) << "code " << code;
    EXPECT_EQ(r.used, 0);
  }
}

TEST(MoSeriesStatistic, BadArgumentsGiveStatusMinusNinetyNine) {
  Values values = {1, 2, 3};
  Values compact(3);
  struct Case {
    const char* what;
    const double* values;
    int32_t n;
    int32_t code;
    double* compact;
  };
  const Case cases[] = {
      {"absent values", nullptr, 3, kMoStatSum, compact.data()},
      {"zero count", values.data(), 0, kMoStatSum, compact.data()},
      {"negative count", values.data(), -2, kMoStatMinimum, compact.data()},
      {"code 0", values.data(), 3, 0, compact.data()},
      {"code 7", values.data(), 3, 7, compact.data()},
      {"median without compact array", values.data(), 3, kMoStatMedian, nullptr},
  };
  for (const Case& c : cases) {
    double out = 42.0;
    int32_t used = 42;
    EXPECT_EQ(moSeriesStatistic(c.values, c.n, c.code, c.compact, &out, &used), kMoStatBadArguments)
        << c.what;
    EXPECT_TRUE(isOrdinaryMissing(out)) << c.what;
    EXPECT_EQ(used, 0) << c.what;
  }
  double out = 42.0;
  int32_t used = 42;
  EXPECT_EQ(moSeriesStatistic(values.data(), 3, kMoStatSum, nullptr, nullptr, &used),
            kMoStatBadArguments);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(moSeriesStatistic(values.data(), 3, kMoStatSum, nullptr, &out, nullptr),
            kMoStatBadArguments);
  EXPECT_TRUE(isOrdinaryMissing(out));
}

}  // namespace

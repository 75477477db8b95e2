// The rational transfer-function filter: the unmasked filter with and without a pre-sample level
// (hand values, the steady gain of a constant series, numerator and denominator undoing each
// other, in-place use), its failures (zero gain, overflow, bad lags), and the masked
// prediction-error form (filled predictions, skipped leading positions, pool failures).
#include "engines/arima/transfer_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;

// Owns the arrays of one factor 1 - sum c B^l.
struct Factor {
  std::vector<int32_t> lags;
  std::vector<double> coefficients;
  LagFactor view() {
    return LagFactor{static_cast<int32_t>(lags.size()), lags.data(), coefficients.data()};
  }
};

std::vector<LagFactor> views(std::vector<Factor>& factors) {
  std::vector<LagFactor> out;
  for (Factor& f : factors) out.push_back(f.view());
  return out;
}

bool isOrdinaryMissing(double v) {
  return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(kRtMissing);
}

struct Filter {
  std::vector<Factor> numerator;
  std::vector<Factor> denominator;
  int32_t scaleFirst = 0;
  double scale = 1.0;

  int32_t run(double x0, std::vector<double>& x, const std::vector<uint8_t>* mask,
              std::vector<double>& out, HostPool* pool = nullptr) {
    std::vector<LagFactor> num = views(numerator);
    std::vector<LagFactor> den = views(denominator);
    return armRationalFilter(x0, x.data(), mask != nullptr ? mask->data() : nullptr,
                             static_cast<int32_t>(x.size()), static_cast<int32_t>(num.size()),
                             num.data(), static_cast<int32_t>(den.size()), den.data(), scaleFirst,
                             scale, out.data(), pool);
  }
};

TEST(RationalFilterUnmasked, HandValuesWithAndWithoutPreSampleLevel) {
  struct Case {
    const char* name;
    Filter filter;
    double x0;
    std::vector<double> x;
    std::vector<double> expected;
  };
  std::vector<Case> cases = {
      // 2 x_j - 0.5 x_(j-1) with x_(-1) = x0 = 1.
      {"scaled numerator, level 1", {{{{1}, {0.5}}}, {}, 1, 2.0}, 1.0, {1, 1, 1}, {1.5, 1.5, 1.5}},
      // The level 1 through the gain 0.5 of 1 - 0.5B stands at 2; y_k = 1 + 0.5 y_(k-1) = 2.
      {"denominator, level 1", {{}, {{{1}, {0.5}}}, 0, 1.0}, 1.0, {1, 1, 1}, {2, 2, 2}},
      // x0 = 0: lags before 0 dropped; u = 2x_j - 0.5x_(j-1) = (2, 3.5, 5, 6.5), then
      // y_k = u_k + 0.8 y_(k-1) = (2, 5.1, 9.08, 13.764) by hand.
      {"numerator over denominator, no level",
       {{{{1}, {0.5}}}, {{{1}, {0.8}}}, 1, 2.0},
       0.0,
       {1, 2, 3, 4},
       {2, 5.1, 9.08, 13.764}},
      // Coefficients summing to 1 (gain 0) filter with zero pre-sample values when x0 = 0:
      // y = (1, 0.5, 0.5*0.5 + 0.5*1, 0.5*0.75 + 0.5*0.5) by hand.
      {"zero-gain denominator, no level",
       {{}, {{{1, 2}, {0.5, 0.5}}}, 0, 1.0},
       0.0,
       {1, 0, 0, 0},
       {1, 0.5, 0.75, 0.625}},
      // No factors: a copy, the scale is not applied.
      {"no factors", {{}, {}, 1, 3.0}, 5.0, {1, -2, 4}, {1, -2, 4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(c.x.size(), -99.0);
    ASSERT_EQ(c.filter.run(c.x0, c.x, nullptr, out), kArmStatusOk);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
  }
}

TEST(RationalFilterUnmasked, ConstantSeriesAtItsLevelComesOutTimesTheTotalGain) {
  // With x0 equal to the series' constant value the series has stood there forever, so the
  // output is the constant times the operator's gain at B = 1:
  // (2 - 0.5)(1 - 0.3) / ((1 - 0.5)(1 - 0.2)) = 2.625, and 3 * 2.625 = 7.875. The seasonal lag
  // 12 reaches before position 0 for most of the 20 positions.
  Filter filter{{{{1}, {0.5}}, {{2}, {0.3}}}, {{{1}, {0.5}}, {{12}, {0.2}}}, 1, 2.0};
  std::vector<double> x(20, 3.0);
  std::vector<double> out(20, 0.0);
  ASSERT_EQ(filter.run(3.0, x, nullptr, out), kArmStatusOk);
  for (double v : out) EXPECT_NEAR(v, 7.875, 1e-12);
}

TEST(RationalFilterUnmasked, SwappedOperatorUndoesTheFilterAndInPlaceMatches) {
  // A(B) = (1 - 0.6B)(1 + 0.3B^4), D(B) = 1 - 0.4B - 0.2B^2 with zero pre-sample values:
  // filtering by A/D and then by D/A gives x back exactly (up to rounding).
  std::vector<Factor> a = {{{1}, {0.6}}, {{4}, {-0.3}}};
  std::vector<Factor> d = {{{1, 2}, {0.4, 0.2}}};
  std::vector<double> x(30);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.7 * i) + 0.1 * i;
  std::vector<double> y(30), z(30);
  Filter forward{a, d};
  ASSERT_EQ(forward.run(0.0, x, nullptr, y), kArmStatusOk);
  Filter back{d, a};
  ASSERT_EQ(back.run(0.0, y, nullptr, z), kArmStatusOk);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(z[i], x[i], 1e-10) << i;

  // In place, with a level and two numerator factors, the result is the same as out of place.
  Filter scaled{a, d, 1, 1.7};
  std::vector<double> apart(30);
  ASSERT_EQ(scaled.run(0.4, x, nullptr, apart), kArmStatusOk);
  std::vector<double> inPlace = x;
  ASSERT_EQ(scaled.run(0.4, inPlace, nullptr, inPlace), kArmStatusOk);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(inPlace[i], apart[i]) << i;
}

// The denominator recursions of a long series against the definition summed in long double:
// y_k = v_k + sum d_t y_(k - lag_t), the values before position 0 at the level x0 / gain. The
// filter adds the terms in its own order, so it agrees to rounding, not to the bit; on a stable
// factor the rounding stays at the level of the data's last digits.
TEST(RationalFilterUnmasked, LongDenominatorRecursionsMatchTheirDefinition) {
  struct Case {
    const char* name;
    std::vector<Factor> denominator;
    int32_t n;
    double x0;
  };
  const std::vector<Case> cases = {
      {"MA(3) times seasonal MA(1)", {{{1, 2, 3}, {0.5, -0.2, 0.1}}, {{12}, {0.6}}}, 5000, 0.0},
      {"MA(5) near its unit root", {{{1, 2, 3, 4, 5}, {0.9, 0.05, -0.03, 0.02, -0.01}}}, 5000, 0.0},
      {"seasonal lags only, with a level", {{{12, 24}, {0.4, 0.3}}}, 3000, 2.5},
      {"subset lags with a level", {{{1, 4}, {-0.3, 0.5}}}, 3000, -1.5},
      {"series shorter than the longest lag", {{{1, 12}, {0.3, 0.2}}}, 9, 1.0},
  };
  for (Case test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<double> x(test.n);
    uint64_t state = 12345;
    for (double& v : x) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      v = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    }
    std::vector<long double> y(x.begin(), x.end());
    long double level = test.x0;
    for (const Factor& f : test.denominator) {
      long double gain = 1.0L;
      for (double c : f.coefficients) gain -= c;
      level /= gain;
      std::vector<long double> next(y.size());
      for (size_t k = 0; k < y.size(); ++k) {
        long double e = y[k];
        for (size_t t = 0; t < f.lags.size(); ++t) {
          const int64_t at = static_cast<int64_t>(k) - f.lags[t];
          e += f.coefficients[t] * (at >= 0 ? next[at] : level);
        }
        next[k] = e;
      }
      y = next;
    }
    Filter filter;
    filter.denominator = test.denominator;
    std::vector<double> out(test.n);
    ASSERT_EQ(filter.run(test.x0, x, nullptr, out), kArmStatusOk);
    long double largest = 0.0L;
    for (long double v : y) largest = std::max(largest, std::fabs(v));
    for (int32_t k = 0; k < test.n; ++k) {
      ASSERT_NEAR(out[k], static_cast<double>(y[k]), 1e-12 * static_cast<double>(largest))
          << "position " << k;
    }
  }
}

TEST(RationalFilterUnmasked, FailuresReportStatus2502) {
  // Zero gain under a non-zero level has no finite image.
  Filter zeroGain{{}, {{{1, 2}, {0.5, 0.5}}}};
  std::vector<double> x = {1, 0, 0, 0};
  std::vector<double> out(4, -99.0);
  EXPECT_EQ(zeroGain.run(1.0, x, nullptr, out), kArmStatusFilterFailed);

  // y_k = 1 + 10 y_(k-1) = (10^(k+1) - 1) / 9 passes the bound 1.3407807929943e154 / 200
  // (about 6.7e151) first at k = 152; the values before it stay written.
  Filter explosive{{}, {{{1}, {10.0}}}};
  std::vector<double> ones(200, 1.0);
  std::vector<double> grown(200, -99.0);
  EXPECT_EQ(explosive.run(0.0, ones, nullptr, grown), kArmStatusFilterFailed);
  EXPECT_NEAR(grown[151] / (1e152 / 9.0), 1.0, 1e-12);
  EXPECT_EQ(grown[152], -99.0);

  // A lag below 1 is refused before anything is written; so is a missing series.
  Filter badLag{{{{0}, {0.5}}}, {}};
  std::vector<double> untouched(4, -99.0);
  EXPECT_EQ(badLag.run(0.0, x, nullptr, untouched), kArmStatusFilterFailed);
  EXPECT_EQ(untouched, std::vector<double>(4, -99.0));
  EXPECT_EQ(armRationalFilter(0.0, nullptr, nullptr, 3, 0, nullptr, 0, nullptr, 0, 1.0,
                              untouched.data(), nullptr),
            kArmStatusFilterFailed);
  // Length 0 or below is done at once.
  EXPECT_EQ(
      armRationalFilter(0.0, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, 1.0, nullptr, nullptr),
      kArmStatusOk);
}

TEST(RationalFilterMasked, FillsMissingPositionsWithTheirPredictions) {
  test_support::TrackingPool pool;
  // Numerator 1 - 0.5B: s = (0, 0.5*2, 0.5*1) = (0, 1, 0.5), out = (2, missing, 4 - 0.5).
  {
    Filter filter{{{{1}, {0.5}}}, {}};
    std::vector<double> x = {2, M, 4};
    std::vector<uint8_t> mask = {1, 0, 1};
    std::vector<double> out(3, -99.0);
    ASSERT_EQ(filter.run(0.0, x, &mask, out, pool.pool()), kArmStatusOk);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_TRUE(isOrdinaryMissing(out[1]));
    EXPECT_DOUBLE_EQ(out[2], 3.5);
    EXPECT_TRUE(isOrdinaryMissing(x[1]));
  }
  // (1 - 0.5B) / (1 - 0.4B): e_j = x_j - 0.5 x_(j-1) + 0.4 e_(j-1), a missing x_j taking the
  // value that makes e_j = 0. By hand: e0 = 1; x1 = 0.5 - 0.4 = 0.1; e2 = 2 - 0.05 = 1.95;
  // x3 = 1 - 0.78 = 0.22; x4 = 0.11; e5 = 3 - 0.055 = 2.945. Position 3 held a number that the
  // mask rules out (mask byte 2 is not valid either); it comes back missing.
  {
    Filter filter{{{{1}, {0.5}}}, {{{1}, {0.4}}}};
    std::vector<double> x = {1, M, 2, 99.0, M, 3};
    std::vector<uint8_t> mask = {1, 0, 1, 2, 0, 1};
    std::vector<double> out(6, -99.0);
    ASSERT_EQ(filter.run(0.0, x, &mask, out, pool.pool()), kArmStatusOk);
    const std::vector<double> expected = {1, M, 1.95, M, M, 2.945};
    for (size_t i = 0; i < out.size(); ++i) {
      if (mask[i] == 1) {
        EXPECT_NEAR(out[i], expected[i], 1e-12) << i;
      } else {
        EXPECT_TRUE(isOrdinaryMissing(out[i])) << i;
        EXPECT_TRUE(isOrdinaryMissing(x[i])) << i;
      }
    }
  }
}

TEST(RationalFilterMasked, LeadingInvalidPositionsAreNotWrittenAndNoValidPositionWritesNothing) {
  test_support::TrackingPool pool;
  Filter filter{{{{1}, {0.5}}}, {}};
  // The first example above shifted by two positions: positions 0 and 1 stay as given.
  std::vector<double> x = {9, 8, 2, M, 4};
  std::vector<uint8_t> mask = {0, 0, 1, 0, 1};
  std::vector<double> out(5, -99.0);
  ASSERT_EQ(filter.run(0.0, x, &mask, out, pool.pool()), kArmStatusOk);
  EXPECT_EQ(out[0], -99.0);
  EXPECT_EQ(out[1], -99.0);
  EXPECT_DOUBLE_EQ(out[2], 2.0);
  EXPECT_TRUE(isOrdinaryMissing(out[3]));
  EXPECT_DOUBLE_EQ(out[4], 3.5);
  EXPECT_EQ(x[0], 9.0);
  EXPECT_EQ(x[1], 8.0);

  std::vector<double> none = {1, 2, 3};
  std::vector<uint8_t> noneValid = {0, 0, 0};
  std::vector<double> noneOut(3, -99.0);
  EXPECT_EQ(filter.run(0.0, none, &noneValid, noneOut, pool.pool()), kArmStatusOk);
  EXPECT_EQ(noneOut, std::vector<double>(3, -99.0));
  EXPECT_EQ(none, (std::vector<double>{1, 2, 3}));
}

TEST(RationalFilterMasked, AllValidMatchesTheUnmaskedFilterWithoutLevel) {
  // Two numerator and two denominator factors are multiplied out from the pool; with every
  // position valid and x0 = 0 the prediction errors are the filtered values A(B)/D(B) x.
  std::vector<Factor> a = {{{1}, {0.6}}, {{4}, {-0.3}}};
  std::vector<Factor> d = {{{1}, {0.4}}, {{2}, {0.2}}};
  std::vector<double> x(25);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(1.3 * i) + 0.05 * i * i;
  Filter filter{a, d};
  std::vector<double> plain(25), masked(25);
  ASSERT_EQ(filter.run(0.0, x, nullptr, plain), kArmStatusOk);
  test_support::TrackingPool pool;
  std::vector<uint8_t> mask(25, 1);
  ASSERT_EQ(filter.run(0.0, x, &mask, masked, pool.pool()), kArmStatusOk);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(masked[i], plain[i], 1e-10) << i;
}

TEST(RationalFilterMasked, NoFactorsScaleValidPositions) {
  Filter filter{{}, {}, 1, 2.0};
  std::vector<double> x = {1, 5, 3};
  std::vector<uint8_t> mask = {1, 0, 1};
  std::vector<double> out(3, -99.0);
  ASSERT_EQ(filter.run(0.0, x, &mask, out, nullptr), kArmStatusOk);
  EXPECT_DOUBLE_EQ(out[0], 2.0);
  EXPECT_TRUE(isOrdinaryMissing(out[1]));
  EXPECT_DOUBLE_EQ(out[2], 6.0);
}

TEST(RationalFilterMasked, PoolFailuresAndOverflowReportTheirStatus) {
  Filter twoFactors{{{{1}, {0.5}}, {{2}, {0.1}}}, {}};
  std::vector<double> x = {1, M, 2, 3};
  std::vector<uint8_t> mask = {1, 0, 1, 1};
  // The product's lag array, its coefficient array and the prediction array: each refusal gives
  // 1101 with x unchanged.
  for (int64_t failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    test_support::TrackingPool pool;
    pool.failFrom(failAt);
    std::vector<double> copy = x;
    std::vector<double> out(4, -99.0);
    EXPECT_EQ(twoFactors.run(0.0, copy, &mask, out, pool.pool()), kArmStatusNoMemory);
    EXPECT_EQ(out, std::vector<double>(4, -99.0));
    EXPECT_TRUE(isOrdinaryMissing(copy[1]));
  }
  // Without a pool the prediction array cannot be had.
  std::vector<double> out(4, -99.0);
  Filter oneFactor{{{{1}, {0.5}}}, {}};
  EXPECT_EQ(oneFactor.run(0.0, x, &mask, out, nullptr), kArmStatusNoMemory);

  // An explosive denominator: e_j = x_j + 10 e_(j-1); the missing position 5 has e_5 = 0, so
  // e_j = (10^(j-5) - 1) / 9 afterwards, past 1.3407807929943e154 / 200 at j = 158. The filled
  // position is missing again and out is not written.
  test_support::TrackingPool pool;
  Filter explosive{{}, {{{1}, {10.0}}}};
  std::vector<double> ones(200, 1.0);
  std::vector<uint8_t> valid(200, 1);
  ones[5] = M;
  valid[5] = 0;
  std::vector<double> grown(200, -99.0);
  EXPECT_EQ(explosive.run(0.0, ones, &valid, grown, pool.pool()), kArmStatusFilterFailed);
  EXPECT_TRUE(isOrdinaryMissing(ones[5]));
  EXPECT_EQ(grown, std::vector<double>(200, -99.0));
}

}  // namespace

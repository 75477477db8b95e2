// Lag-polynomial operations: factor degrees, the expansion of differencing lists, the product of
// sparse factors and in-place differencing with and without a validity mask. Expected values
// are hand expansions of the products and hand differences of small series.
#include "engines/arima/lag_polynomial.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/missing.h"

namespace {

struct Terms {
  std::vector<int32_t> lags;
  std::vector<double> coefficients;
};

// A polynomial with room for `capacity` terms, starting from the given terms.
struct Polynomial {
  explicit Polynomial(int32_t capacity, Terms start = {}) : lags(capacity), coefficients(capacity) {
    factor.termCount = static_cast<int32_t>(start.lags.size());
    for (size_t i = 0; i < start.lags.size(); ++i) {
      lags[i] = start.lags[i];
      coefficients[i] = start.coefficients[i];
    }
    factor.lags = lags.data();
    factor.coefficients = coefficients.data();
  }
  Terms terms() const {
    return {std::vector<int32_t>(lags.begin(), lags.begin() + factor.termCount),
            std::vector<double>(coefficients.begin(), coefficients.begin() + factor.termCount)};
  }
  std::vector<int32_t> lags;
  std::vector<double> coefficients;
  LagFactor factor{};
};

void expectTerms(const Terms& actual, const Terms& expected) {
  ASSERT_EQ(actual.lags, expected.lags);
  for (size_t i = 0; i < expected.coefficients.size(); ++i) {
    EXPECT_NEAR(actual.coefficients[i], expected.coefficients[i], 1e-15) << "term " << i;
  }
}

TEST(LagPolynomial, FactorDegreeSumsLargestLagsAndMultipliesTermCounts) {
  int32_t lagsA[] = {1, 2};
  int32_t lagsB[] = {12};
  double values[] = {0.5, 0.2};
  const LagFactor factors[] = {{2, lagsA, values}, {1, lagsB, values}, {0, nullptr, nullptr}};
  int32_t degree = -1;
  int32_t product = -1;
  armFactorDegree(3, factors, &degree, &product);
  EXPECT_EQ(degree, 14);          // 2 + 12 + 0
  EXPECT_EQ(product, 3 * 2 * 1);  // (2 + 1)(1 + 1)(0 + 1)
  armFactorDegree(0, nullptr, &degree, &product);
  EXPECT_EQ(degree, 0);
  EXPECT_EQ(product, 0);
}

TEST(LagPolynomial, ExpandsDifferencingLists) {
  struct Case {
    std::vector<int32_t> lags;
    Terms expected;
  };
  const Case cases[] = {
      // (1 - B)(1 - B^12) = 1 - B - B^12 + B^13
      {{1, 12}, {{1, 12, 13}, {1, 1, -1}}},
      // (1 - B)^2 = 1 - 2B + B^2
      {{1, 1}, {{1, 2}, {2, -1}}},
      // Non-positive lags are skipped: (1 - B^4)
      {{0, 4, -2}, {{4}, {1}}},
      // (1 - B)(1 - B^2)(1 - B) = 1 - 2B + 2B^3 - B^4 (the B^2 terms cancel: 2 - 1 - 1 = 0,
      // and the merged zero keeps its lag)
      {{1, 2, 1}, {{1, 2, 3, 4}, {2, 0, -2, 1}}},
      {{}, {{}, {}}},
  };
  for (const Case& c : cases) {
    Polynomial p(7);
    p.factor.termCount = 5;  // stale contents are cleared
    armExpandDifferencing(c.lags.data(), static_cast<int32_t>(c.lags.size()), &p.factor);
    expectTerms(p.terms(), c.expected);
  }
}

TEST(LagPolynomial, MultipliesByAFactor) {
  // (1 - 0.5B)(1 - 0.3B^12) = 1 - 0.5B - 0.3B^12 + 0.15B^13
  Polynomial p(3, {{1}, {0.5}});
  const int32_t seasonalLag[] = {12};
  const double seasonal[] = {0.3};
  armMultiplyFactor(1, seasonalLag, seasonal, &p.factor);
  expectTerms(p.terms(), {{1, 12, 13}, {0.5, 0.3, -0.15}});

  // (1 - 0.5B)^2 = 1 - B + 0.25B^2: equal lags merge.
  Polynomial q(3, {{1}, {0.5}});
  const int32_t lag1[] = {1};
  const double half[] = {0.5};
  armMultiplyFactor(1, lag1, half, &q.factor);
  expectTerms(q.terms(), {{1, 2}, {1.0, -0.25}});

  // An empty polynomial times a factor is the factor; an empty product stays empty.
  Polynomial r(8);
  const int32_t lags[] = {1, 4};
  const double values[] = {0.2, -0.7};
  armMultiplyFactor(2, lags, values, &r.factor);
  expectTerms(r.terms(), {{1, 4}, {0.2, -0.7}});
  Polynomial empty(1);
  armMultiplyFactor(0, nullptr, nullptr, &empty.factor);
  EXPECT_EQ(empty.factor.termCount, 0);
}

TEST(LagPolynomial, DifferencesInPlaceAndMovesPastDroppedValues) {
  // Squares differenced twice give the constant second difference 2.
  std::vector<double> x = {1, 4, 9, 16, 25, 36};
  double* values = x.data();
  int32_t length = 6;
  const int32_t lags[] = {1, 1};
  armApplyDifferencing(&values, &length, 2, lags, nullptr);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(values, x.data() + 2);
  for (int32_t t = 0; t < length; ++t) EXPECT_DOUBLE_EQ(values[t], 2.0);

  // Seasonal lag 3 of 1..8: every difference is 3; a zero lag is skipped.
  std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8};
  values = y.data();
  length = 8;
  const int32_t seasonal[] = {0, 3};
  armApplyDifferencing(&values, &length, 2, seasonal, nullptr);
  ASSERT_EQ(length, 5);
  for (int32_t t = 0; t < length; ++t) EXPECT_DOUBLE_EQ(values[t], 3.0);

  // A lag as long as the series leaves nothing.
  std::vector<double> z = {1, 2, 3};
  values = z.data();
  length = 3;
  const int32_t longLag[] = {3};
  armApplyDifferencing(&values, &length, 1, longLag, nullptr);
  EXPECT_EQ(length, 0);
}

TEST(LagPolynomial, MaskedDifferencingMarksEveryDifferenceTouchingAGap) {
  std::vector<double> x = {1, 2, kRtMissing, 5, 8, 13};
  std::vector<uint8_t> mask = {1, 1, 0, 1, 1, 1};
  double* values = x.data();
  uint8_t* m = mask.data();
  int32_t length = 6;
  const int32_t lag[] = {1};
  armApplyDifferencing(&values, &length, 1, lag, &m);
  ASSERT_EQ(length, 5);
  EXPECT_EQ(m, mask.data() + 1);
  // Differences by hand: 2-1, (5-.), (.-2), 8-5, 13-8.
  const uint8_t expectedMask[] = {1, 0, 0, 1, 1};
  const double expected[] = {1, 0, 0, 3, 5};
  for (int32_t t = 0; t < length; ++t) {
    EXPECT_EQ(m[t], expectedMask[t]) << t;
    if (expectedMask[t] != 0) {
      EXPECT_DOUBLE_EQ(values[t], expected[t]);
    } else {
      EXPECT_TRUE(rtIsMissing(values[t]));
    }
  }
}

}  // namespace

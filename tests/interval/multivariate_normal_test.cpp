// The sequential conditioning of the multivariate normal probability against
// tests/interval/multivariate_normal_reference.py (mpmath at 40 digits: erfc for one component,
// a one-dimensional integral for bivariate rectangles, the orthant closed forms). The mean of
// one point's product over the uniforms is the probability; here it is taken by the midpoint
// rule over a fine grid of uniforms, so that the comparison carries no Monte Carlo error (the
// rule's own error, largest where a quantile runs off to infinity at the grid's ends, sets
// each tolerance: about 1e-8 in one dimension, 1.4e-5 on the 1000 by 1000 grid).
#include "interval/multivariate_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "interval/probability.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A problem of up to three components with the lower factor of its correlations.
struct Problem {
  std::vector<int32_t> kinds;
  std::vector<double> limits, cholesky, work;
  IvlMvnTerm term() {
    work.assign(kinds.size(), 0.0);
    return {static_cast<int32_t>(kinds.size()), kinds.data(), limits.data(), cholesky.data(),
            work.data()};
  }
};

// Lower factor (packed) of the correlations r of two components, or r12, r13, r23 of three.
std::vector<double> factor2(double r) { return {1, r, std::sqrt(1 - r * r)}; }
std::vector<double> factor3(double r12, double r13, double r23) {
  const double l22 = std::sqrt(1 - r12 * r12);
  const double l32 = (r23 - r13 * r12) / l22;
  return {1, r12, l22, r13, l32, std::sqrt(1 - r13 * r13 - l32 * l32)};
}

// A component's kind and limits from an interval (lo, hi): above, below or between.
void addInterval(Problem& p, double lo, double hi) {
  if (std::isinf(hi)) {
    p.kinds.push_back(kIvlMvnAbove);
    p.limits.insert(p.limits.end(), {lo, 0});
  } else if (std::isinf(lo)) {
    p.kinds.push_back(kIvlMvnBelow);
    p.limits.insert(p.limits.end(), {hi, 0});
  } else {
    p.kinds.push_back(kIvlMvnBetween);
    p.limits.insert(p.limits.end(), {lo, hi});
  }
}

// The midpoint rule of the product over `points` uniforms per dimension (one or two).
double integrate(Problem& p, int32_t dimension, int32_t points) {
  const IvlMvnTerm term = p.term();
  double sum = 0;
  double u[2];
  const int32_t outer = dimension == 2 ? points : 1;
  for (int32_t i = 0; i < outer; ++i)
    for (int32_t k = 0; k < points; ++k) {
      u[0] = (k + 0.5) / points;
      u[1] = (i + 0.5) / points;
      sum += ivlMvnConditionalProduct(term, {}, u);
    }
  return sum / (static_cast<double>(points) * outer);
}

// One limited component needs no uniform: the product is the probability itself, to the last
// digits also far out in a tail (the upper tail and a pair of limits above the mean go through
// the reflected argument; 1 - Phi(8) would keep no digit of 6.2e-16).
TEST(MvnConditioningTest, OneComponentIsExact) {
  struct Case {
    double lo, hi, expected;
  };
  const Case cases[] = {
      {8, 9, 6.2198319858658302829e-16},        {-9, -8, 6.2198319858658302829e-16},
      {-1, 2, 0.81859461412036374138},          {37, kInf, 5.7255712225245768227e-300},
      {-kInf, -37, 5.7255712225245768227e-300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    Problem p;
    p.cholesky = {1};
    addInterval(p, c.lo, c.hi);
    EXPECT_NEAR(ivlMvnConditionalProduct(p.term(), {}, nullptr), c.expected, 1e-13 * c.expected);
  }
}

// Bivariate rectangles (tails, correlations near +-1) and orthants of two and three components.
TEST(MvnConditioningTest, RectanglesAndOrthants) {
  struct Case {
    std::vector<double> bounds;  // (lo, hi) per component
    std::vector<double> cholesky;
    double expected, relative;
  };
  const Case cases[] = {
      {{-kInf, 0.5, -kInf, -0.3}, factor2(0.6), 0.34362253011121080987, 1e-8},
      {{1, kInf, 2, kInf}, factor2(-0.95), 1.3807290139266030845e-23, 1e-6},
      {{3, kInf, 3, kInf}, factor2(0.999), 0.0012708810536105265583, 1e-6},
      {{-1, 1.5, -0.5, 2}, factor2(-0.999), 0.53280720734255605222, 1e-6},
      {{-kInf, -2, 1, kInf}, factor2(0.3), 0.00084431644247330389226, 1e-7},
      {{-kInf, 0, -kInf, 0}, factor2(0.999), 0.4928817812968801693, 1e-6},
      {{0, kInf, -kInf, 0}, factor2(0.999), 0.0071182187031198306971, 1e-5},
      {{-kInf, 0, -kInf, 0, -kInf, 0}, factor3(0.5, -0.3, 0.4), 0.17516746577011075121, 3e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Problem p;
    p.cholesky = c.cholesky;
    const auto n = static_cast<int32_t>(c.bounds.size() / 2);
    for (int32_t j = 0; j < n; ++j) addInterval(p, c.bounds[2 * j], c.bounds[2 * j + 1]);
    const double value = integrate(p, n - 1, n == 3 ? 1000 : 200000);
    EXPECT_NEAR(value, c.expected, c.relative * c.expected);
  }
}

// A value component gives its conditional density: x1 observed at 0.7 and X2 below 0.2 with
// correlation 0.6 is phi(0.7) Phi((0.2 - 0.6 0.7) / 0.8), one exact product.
TEST(MvnConditioningTest, ValueComponentGivesItsDensity) {
  Problem p;
  p.cholesky = factor2(0.6);
  p.kinds = {kIvlMvnValue, kIvlMvnBelow};
  p.limits = {0.7, 0, 0.2, 0};
  const double expected = ivlNormalDensity(0.7) * ivlNormalCdf((0.2 - 0.6 * 0.7) / 0.8);
  std::vector<double> after(2);
  EXPECT_NEAR(ivlMvnConditionalProduct(p.term(), {}, nullptr, after.data()), expected,
              1e-15 * expected);
  EXPECT_NEAR(after[0], ivlNormalDensity(0.7), 1e-16);
  EXPECT_DOUBLE_EQ(p.work[0], 0.7);
}

// Limits given per diagonal give the same products but for rounding; a pass resumed after the
// first component from the recorded product and conditional value gives the full pass's
// product bit for bit; a product that vanishes ends the pass with zeros after it.
TEST(MvnConditioningTest, ScaledLimitsResumedPassesAndVanishingProducts) {
  Problem p;
  p.cholesky = factor3(0.5, -0.3, 0.4);
  addInterval(p, -0.5, 1.0);
  addInterval(p, 0.2, kInf);
  addInterval(p, -kInf, 0.8);
  Problem scaled = p;
  for (int32_t j = 0; j < 3; ++j) {
    const double d = p.cholesky[j * (j + 1) / 2 + j];
    scaled.limits[2 * j] /= d;
    scaled.limits[2 * j + 1] /= d;
  }
  const double u[2] = {0.3, 0.8};
  std::vector<double> after(3);
  const IvlMvnTerm term = p.term();
  const double full = ivlMvnConditionalProduct(term, {}, u, after.data());
  IvlMvnTerm perDiagonal = scaled.term();
  perDiagonal.limitsPerDiagonal = true;
  EXPECT_NEAR(ivlMvnConditionalProduct(perDiagonal, {}, u), full, 1e-14 * full);
  const double first = p.work[0];
  p.work.assign(3, -9.0);
  p.work[0] = first;
  const IvlMvnTerm resumed{3, p.kinds.data(), p.limits.data(), p.cholesky.data(), p.work.data()};
  EXPECT_EQ(ivlMvnConditionalProduct(resumed, {1, 1, after[0]}, u), full);

  Problem empty;
  empty.cholesky = factor2(0.2);
  addInterval(empty, 40, kInf);  // Phi(-40) underflows to 0
  addInterval(empty, -kInf, 0);
  std::vector<double> zeros(2, -1.0);
  EXPECT_EQ(ivlMvnConditionalProduct(empty.term(), {}, u, zeros.data()), 0.0);
  EXPECT_EQ(zeros, (std::vector<double>{0, 0}));
}

}  // namespace

// Tests of the kernels' special functions: the incomplete gamma function against mpmath tables
// and long-double closed forms (erf for shape 1/2, the Poisson sum for whole shapes), log
// binomial coefficients against lgammal, and the B-spline basis against scipy's BSpline and an
// independent Cox-de Boor recursion.
#include "statespace/special_functions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/missing.h"
#include "support/accuracy.h"

namespace {

struct GammaResult {
  int32_t status;
  double lower, upper, density;
};

GammaResult gamma(double x, double a) {
  GammaResult r{};
  r.status = ssnIncompleteGamma(x, a, &r.lower, &r.upper, &r.density);
  return r;
}

// ---- Incomplete gamma ----

// Error bound of a tail or the density. Both come from e^h, h = (a-1) ln x - x - ln Gamma(a):
// the rounding of those terms (size M) and the exponential's own error (about 1.4e-16 per unit
// of argument) make a relative error of a few 1e-16 M. A tail that is the complement of the one
// computed (1 - d, d near 1) carries one more rounding of 1 against its own size.
double tailBound(double x, double a, double tail) {
  const double size = std::fabs((a - 1.0) * std::log(x)) + x + std::fabs(std::lgamma(a));
  return 1e-14 + 4e-16 * size + 1.2e-16 / tail;
}

// P(a, x), Q(a, x) and the density by mpmath 1.3 at 50-60 digits (gammainc, or x^a e^-x /
// Gamma(a + 1) 1F1(1; a + 1; x) for the shapes of 1e9). Each tail is checked where it is the
// smaller one (the larger is 1 minus it, exact to an ulp of 1).
TEST(IncompleteGamma, AgreesWithMpmathTable) {
  struct Case {
    double x, a, lower, upper, density;
  };
  const Case cases[] = {
      {0.5, 2, 0.090204010431049865, 0.90979598956895014, 0.30326532985631671},
      {0.5, 0.5, 0.6826894921370859, 0.3173105078629141, 0.4839414490382867},
      {3.0, 0.5, 0.98569412156457036, 0.01430587843542964, 0.016217391109880487},
      {1e-05, 0.01, 0.8963367982671972, 0.1036632017328028, 896.32792368914718},
      {10.0, 3, 0.99723060428448842, 0.0027693957155115759, 0.0022699964881242426},
      {2.0, 20, 6.4437313931120939e-14, 0.99999999999993556, 5.8329241982692758e-13},
      {30.0, 20, 0.97812653155860915, 0.021873468441390853, 0.0089407666752251931},
      // Near the mode the Stirling form of the prefactor keeps the error small.
      {100.0, 100, 0.51329879827914866, 0.48670120172085134, 0.039860996809147135},
      {95.0, 100, 0.3173568111698, 0.6826431888302, 0.036868671436133713},
      {108.0, 100, 0.79181490363050311, 0.20818509636949689, 0.02723604812833602},
      {1000.0, 1000, 0.50420524418021551, 0.49579475581978449, 0.0126146113487215},
      {100300.0, 1e5, 0.82863631125120765, 0.17136368874879235, 0.00080272398878442456},
      {2000000.0, 1999000.0, 0.76034148829625105, 0.23965851170374895, 0.00021963155100530671},
      {700.0, 2, 1.0, 6.9116332571755994e-302, 6.9017735806318396e-302},
      {50.0, 0.3, 1.0, 4.1131434238066614e-24, 4.1696334623873328e-24},
      {0.01, 0.0001, 0.99959628043412889, 0.00040371956587111206, 0.0098965111834374272},
      {7.0, 7.0, 0.55028894415130115, 0.44971105584869885, 0.14900277967433789},
      {1e-3, 1.0, 0.00099950016662500835, 0.99900049983337499, 0.99900049983337499},
  };
  for (const Case& c : cases) {
    const GammaResult r = gamma(c.x, c.a);
    ASSERT_EQ(r.status, kSsnGammaOk) << c.x << " " << c.a;
    if (c.lower <= c.upper) {
      EXPECT_LE(relativeError(r.lower, c.lower), tailBound(c.x, c.a, c.lower))
          << "x = " << c.x << " a = " << c.a;
    } else {
      EXPECT_LE(relativeError(r.upper, c.upper), tailBound(c.x, c.a, c.upper))
          << "x = " << c.x << " a = " << c.a;
    }
    EXPECT_EQ(r.lower + r.upper, 1.0);
    EXPECT_LE(relativeError(r.density, c.density), tailBound(c.x, c.a, 1.0))
        << "x = " << c.x << " a = " << c.a;
  }
}

// Shapes of 1e9 and more: the corrected normal approximation within 0.7 sqrt(s) + 0.02 s of the
// mode (mpmath at 60 digits: 1F1 series), the fractions beyond it.
TEST(IncompleteGamma, HugeShapes) {
  const double s = 1e9;
  GammaResult r = gamma(s - 2.0 * std::sqrt(s), s);
  ASSERT_EQ(r.status, kSsnGammaOk);
  EXPECT_LE(relativeError(r.lower, 0.022748424576951497), 1e-9);
  EXPECT_EQ(r.lower + r.upper, 1.0);
  EXPECT_LE(relativeError(r.density, 1.707308275402684e-6), 1e-6);

  r = gamma(s + 3.0 * std::sqrt(s), s);
  ASSERT_EQ(r.status, kSsnGammaOk);
  EXPECT_LE(relativeError(r.upper, 0.0013502717822821228), 1e-8);
  EXPECT_EQ(r.lower + r.upper, 1.0);

  // 10% either side of the mode the tails are e^(-4.7e6) and e^(-5.2e6): exactly 0 and 1.
  r = gamma(1.1e9, s);
  ASSERT_EQ(r.status, kSsnGammaOk);
  EXPECT_EQ(r.lower, 1.0);
  EXPECT_EQ(r.upper, 0.0);
  r = gamma(0.9e9, s);
  ASSERT_EQ(r.status, kSsnGammaOk);
  EXPECT_EQ(r.lower, 0.0);
  EXPECT_EQ(r.upper, 1.0);
}

// Shape 1/2 against erfl(sqrt x) and whole shapes against the Poisson sums
// Q(n, x) = e^-x sum_(j<n) x^j / j! and P = e^-x sum_(j>=n) x^j / j!, all in long double. The
// smaller tail is held to tailBound at every point; measured, the worst is 0.57 of it (1.8e-13
// at x = 559 for shape 1/2, 1.5e-13 for whole shapes).
TEST(IncompleteGamma, SweepsAgainstClosedForms) {
  double worstShare = 0.0;
  for (double x = 1e-6; x < 700.0; x *= 1.003) {
    const GammaResult r = gamma(x, 0.5);
    ASSERT_EQ(r.status, kSsnGammaOk);
    const long double lower = erfl(sqrtl(x));
    const long double upper = erfcl(sqrtl(x));
    const double error =
        lower < upper ? relativeError(r.lower, lower) : relativeError(r.upper, upper);
    const double bound = tailBound(x, 0.5, static_cast<double>(fminl(lower, upper)));
    ASSERT_LE(error, bound) << "x = " << x;
    worstShare = std::max(worstShare, error / bound);
    ASSERT_LE(relativeError(r.density, expl(-x) / sqrtl(x * 3.141592653589793238L)),
              tailBound(x, 0.5, 1.0));
  }

  for (int n = 1; n <= 60; ++n) {
    for (double x = 0.01; x < 200.0; x *= 1.02) {
      const GammaResult r = gamma(x, n);
      ASSERT_EQ(r.status, kSsnGammaOk);
      // Both tails as sums of positive Poisson terms e^-x x^j / j!: j < n for Q, j >= n for P.
      long double term = expl(-x);
      long double upper = 0.0L;
      for (int j = 0; j < n; ++j) {
        upper += term;
        term *= x / (j + 1);
      }
      long double lower = 0.0L;
      for (int j = n; term > 1e-40L * lower || j < n + 5; ++j) {
        lower += term;
        term *= x / (j + 1);
      }
      if (upper < 1e-300L || lower < 1e-300L) continue;
      const double error =
          lower < upper ? relativeError(r.lower, lower) : relativeError(r.upper, upper);
      const double bound = tailBound(x, n, static_cast<double>(fminl(lower, upper)));
      ASSERT_LE(error, bound) << "n = " << n << " x = " << x;
      worstShare = std::max(worstShare, error / bound);
    }
  }
  EXPECT_LE(worstShare, 0.8);
}

// The recurrence P(a + 1, x) = P(a, x) - x^a e^-x / Gamma(a + 1) across the forms and the
// shift of shapes below 1; x^a e^-x / Gamma(a + 1) is the density of shape a times x / a.
TEST(IncompleteGamma, RecurrenceInTheShape) {
  for (const double a : {0.3, 0.9, 1.7, 4.2, 12.5, 40.0}) {
    for (double x = 0.05; x < 80.0; x *= 1.15) {
      const GammaResult here = gamma(x, a);
      const GammaResult next = gamma(x, a + 1.0);
      ASSERT_EQ(here.status, kSsnGammaOk);
      ASSERT_EQ(next.status, kSsnGammaOk);
      // x^a e^-x / Gamma(a + 1) = density(a) x / a.
      const double step = here.density * x / a;
      EXPECT_NEAR(next.lower, here.lower - step, 2e-15 + 1e-14 * here.lower)
          << "a = " << a << " x = " << x;
    }
  }
}

TEST(IncompleteGamma, EdgesAndBadArguments) {
  GammaResult r = gamma(0.0, 1.0);
  EXPECT_EQ(r.status, kSsnGammaOk);
  EXPECT_EQ(r.lower, 0.0);
  EXPECT_EQ(r.upper, 1.0);
  EXPECT_EQ(r.density, 1.0);
  r = gamma(0.0, 2.0);
  EXPECT_EQ(r.density, 0.0);
  EXPECT_EQ(r.upper, 1.0);
  for (const double x : {0.0, 0.3, 5.0, 1e10}) {
    r = gamma(x, 0.0);
    EXPECT_EQ(r.status, kSsnGammaOk);
    EXPECT_EQ(r.lower, 1.0);
    EXPECT_EQ(r.upper, 0.0);
  }
  r = gamma(kInf, 3.0);
  EXPECT_EQ(r.status, kSsnGammaOk);
  EXPECT_EQ(r.lower, 1.0);
  EXPECT_EQ(r.upper, 0.0);
  EXPECT_EQ(r.density, 0.0);
  // Far below the mode of a small shape the tail and the density underflow cleanly.
  r = gamma(1e-300, 3.0);
  EXPECT_EQ(r.status, kSsnGammaOk);
  EXPECT_EQ(r.lower, 0.0);
  EXPECT_EQ(r.density, 0.0);

  struct Bad {
    double x, a;
  };
  for (const Bad& bad : {Bad{-1.0, 2.0}, Bad{1.0, -0.5}, Bad{kNaN, 2.0}, Bad{1.0, kNaN},
                         Bad{kRtMissing, 1.0}, Bad{1.0, kInf}, Bad{-kInf, 1.0}}) {
    r = gamma(bad.x, bad.a);
    EXPECT_EQ(r.status, kSsnGammaFailed) << bad.x << " " << bad.a;
    EXPECT_EQ(r.lower, -2.0);
    EXPECT_EQ(r.upper, -2.0);
    EXPECT_EQ(r.density, 0.0);
  }
}

// ---- Log binomial coefficients ----

TEST(LogBinomial, AgreesWithLongDoubleLogGamma) {
  double value = 0.0;
  ASSERT_EQ(ssnLogBinomial(5, 2, &value), 0);
  EXPECT_NEAR(value, std::log(10.0), 1e-15);
  ASSERT_EQ(ssnLogBinomial(5, 3, &value), 0);
  EXPECT_NEAR(value, std::log(10.0), 1e-15);
  ASSERT_EQ(ssnLogBinomial(1, 1, &value), 0);
  EXPECT_EQ(value, 0.0);
  ASSERT_EQ(ssnLogBinomial(7, 0, &value), 0);
  EXPECT_EQ(value, 0.0);
  ASSERT_EQ(ssnLogBinomial(7, 7, &value), 0);
  EXPECT_EQ(value, 0.0);

  // Measured: 7e-15 (absolute below 1, relative above), through ln B(k, n - k + 1).
  double worst = 0.0;
  for (int32_t n = 0; n <= 400; n += 7) {
    for (int32_t k = 0; k <= n; ++k) {
      ASSERT_EQ(ssnLogBinomial(n, k, &value), 0);
      const long double expected = lgammal(n + 1.0L) - lgammal(k + 1.0L) - lgammal(n - k + 1.0L);
      worst = std::max(worst,
                       static_cast<double>(fabsl(value - expected) / fmaxl(1.0L, fabsl(expected))));
    }
  }
  EXPECT_LE(worst, 1e-14);
  ASSERT_EQ(ssnLogBinomial(2000000000, 1000000000, &value), 0);
  EXPECT_LE(relativeError(value, lgammal(2000000001.0L) - 2.0L * lgammal(1000000001.0L)), 1e-14);
}

TEST(LogBinomial, BadArgumentsLeaveTheOutput) {
  double value = 42.0;
  EXPECT_EQ(ssnLogBinomial(5, 7, &value), 1);
  EXPECT_EQ(ssnLogBinomial(-1, 0, &value), 1);
  EXPECT_EQ(ssnLogBinomial(4, -1, &value), 1);
  EXPECT_EQ(ssnLogBinomial(-5, 2147483647, &value), 1);
  EXPECT_EQ(ssnLogBinomial(-2147483647 - 1, 0, &value), 1);
  EXPECT_EQ(value, 42.0);
}

// ---- B-spline basis ----

// Cox-de Boor by its recursive definition (independent of the triangular scheme under test),
// with half-open intervals, and the last nonempty interval closed at the top knot.
double coxDeBoor(const std::vector<double>& t, int j, int k, double x) {
  if (k == 0) {
    if (t[j] <= x && x < t[j + 1]) return 1.0;
    // Close the last nonempty interval at the top knot.
    if (x == t.back() && t[j] < t[j + 1] && t[j + 1] == t.back()) return 1.0;
    return 0.0;
  }
  double value = 0.0;
  if (t[j + k] > t[j]) value += (x - t[j]) / (t[j + k] - t[j]) * coxDeBoor(t, j, k - 1, x);
  if (t[j + k + 1] > t[j + 1]) {
    value += (t[j + k + 1] - x) / (t[j + k + 1] - t[j + 1]) * coxDeBoor(t, j + 1, k - 1, x);
  }
  return value;
}

struct SplineRow {
  int32_t status;
  int32_t interval;
  std::vector<double> values;
};

SplineRow spline(const std::vector<double>& knots, int32_t k, double x, int32_t start) {
  SplineRow row{0, start, std::vector<double>(k + 1, -9.0)};
  std::vector<double> right(k + 1);
  std::vector<double> left(k + 1);
  row.status = ssnBsplineBasis(x, k, static_cast<int32_t>(knots.size()), &row.interval,
                               knots.data(), row.values.data(), right.data(), left.data());
  return row;
}

const std::vector<double> kCubicKnots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};

// Values of the 7 cubic B-splines on the knots above by scipy.interpolate.BSpline (scipy 1.10),
// each row the nonzero ones from the first that can be nonzero on x's interval.
TEST(BsplineBasis, AgreesWithScipyOnTheCubicKnots) {
  struct Case {
    double x;
    int32_t interval;
    double values[4];
  };
  const Case cases[] = {
      {0.0, 4, {1.0, 0.0, 0.0, 0.0}},
      {0.3, 4, {0.3429999999999999, 0.5422499999999999, 0.11024999999999999, 0.0045}},
      {1.0, 5, {0.25, 0.5833333333333333, 0.16666666666666666, 0.0}},
      {1.5, 5, {0.03125, 0.46875, 0.47916666666666663, 0.020833333333333332}},
      {2.7, 6, {0.004499999999999993, 0.3481666666666666, 0.5615833333333334, 0.08575000000000006}},
      {3.999,
       7,
       {1.666666666666116e-10, 1.4990833333330031e-06, 0.0029955017499996707, 0.9970029990000003}},
  };
  for (const Case& c : cases) {
    const SplineRow row = spline(kCubicKnots, 3, c.x, 3);
    EXPECT_EQ(row.status, kSsnBsplineInside) << c.x;
    EXPECT_EQ(row.interval, c.interval) << c.x;
    double sum = 0.0;
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(row.values[r], c.values[r], 1e-15) << "x = " << c.x << " value " << r;
      sum += row.values[r];
    }
    EXPECT_NEAR(sum, 1.0, 4e-16);
  }
}

// The boundary cases: left of the range (status -1, evaluated at t[k-1]), at the top knot and
// beyond it (status 1, evaluated at the top knot). The values there are the boundary basis
// (first or last function equal to 1) on the nearest nonempty interval.
TEST(BsplineBasis, EndsOfTheKnotRange) {
  SplineRow row = spline(kCubicKnots, 3, -1.0, 3);
  EXPECT_EQ(row.status, kSsnBsplineLeftOfRange);
  EXPECT_EQ(row.interval, 4);
  EXPECT_EQ(row.values, (std::vector<double>{1.0, 0.0, 0.0, 0.0}));

  row = spline(kCubicKnots, 3, 4.0, 3);
  EXPECT_EQ(row.status, kSsnBsplineInside);
  EXPECT_EQ(row.interval, 7);
  EXPECT_EQ(row.values, (std::vector<double>{0.0, 0.0, 0.0, 1.0}));

  row = spline(kCubicKnots, 3, 5.0, 3);
  EXPECT_EQ(row.status, kSsnBsplineRightOfRange);
  EXPECT_EQ(row.interval, 7);
  EXPECT_EQ(row.values, (std::vector<double>{0.0, 0.0, 0.0, 1.0}));
}

// Against the recursive definition on uneven knots with an inner double knot, for degrees 0-4,
// starting the search from the caller's index as it would be kept between points, and from a
// stale index ahead of the point.
TEST(BsplineBasis, AgreesWithCoxDeBoorAndSumsToOne) {
  for (int32_t k = 0; k <= 4; ++k) {
    std::vector<double> knots(k + 1, -1.0);
    for (const double inner : {-0.4, 0.1, 0.1, 0.75, 1.9, 2.0, 3.3}) knots.push_back(inner);
    for (int32_t i = 0; i <= k; ++i) knots.push_back(4.5);
    const int count = static_cast<int>(knots.size()) - k - 1;  // number of basis functions
    int32_t kept = k;
    for (double x = -1.0; x <= 4.5; x += 0.0137) {
      for (const int32_t start : {kept, static_cast<int32_t>(knots.size()) - 1}) {
        SplineRow row = spline(knots, k, x, start);
        ASSERT_EQ(row.status, kSsnBsplineInside) << "k = " << k << " x = " << x;
        const int first = row.interval - 1 - k;
        double sum = 0.0;
        for (int r = 0; r <= k; ++r) {
          ASSERT_GE(first + r, 0);
          ASSERT_LT(first + r, count);
          EXPECT_NEAR(row.values[r], coxDeBoor(knots, first + r, k, x), 1e-14)
              << "k = " << k << " x = " << x << " function " << first + r;
          sum += row.values[r];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15 * (k + 1));
        if (start == kept) kept = row.interval;
      }
    }
  }
}

TEST(BsplineBasis, BadArguments) {
  int32_t interval = 3;
  double values[4] = {7, 7, 7, 7};
  double right[3];
  double left[3];
  const double knots[] = {0, 0, 1, 2, 2};
  // Degree 3 needs at least 6 knots.
  EXPECT_EQ(ssnBsplineBasis(0.5, 3, 5, &interval, knots, values, right, left),
            kSsnBsplineBadArguments);
  EXPECT_EQ(ssnBsplineBasis(0.5, -1, 5, &interval, knots, values, right, left),
            kSsnBsplineBadArguments);
  EXPECT_EQ(ssnBsplineBasis(kNaN, 1, 5, &interval, knots, values, right, left),
            kSsnBsplineBadArguments);
  EXPECT_EQ(ssnBsplineBasis(0.5, 1, 5, &interval, nullptr, values, right, left),
            kSsnBsplineBadArguments);
  EXPECT_EQ(values[0], 7.0);
  EXPECT_EQ(interval, 3);
}

}  // namespace

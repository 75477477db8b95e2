// Tests of the special functions against mpmath and scipy (rows copied verbatim from
// tests/procs/limdep/ldv_numerics_reference.py), published values and closed forms: the tail
// probability (log Phi and the inverse Mills ratio are tested with the shared probability
// functions, tests/interval/probability_test.cpp), inverse incomplete beta and F quantiles,
// digamma, trigamma, K of order 1/4, Cramer-von Mises, Chebyshev series and the scaled norm.
#include "procs/limdep/numeric/extended_special_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/missing.h"

namespace {

::testing::AssertionResult close(double actual, double expected, double rel, double abs = 1e-300) {
  // The bound combines a relative and an absolute part. With an expected value of 0 the relative
  // part vanishes and abs alone decides, so callers whose zero rows carry rounding must pass a
  // larger abs than the default. A NaN on either side makes the comparison false and so counts as
  // a failure.
  if (std::fabs(actual - expected) <= rel * std::fabs(expected) + abs)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected
                                       << " (difference " << actual - expected << ")";
}

TEST(LdvTProbability, AgainstTheIncompleteBetaAndEdges) {
  // tail probability: z, nu, 1 - I(min(1, z^2/nu); 1/2, (nu-1)/2)
  constexpr double kRows[][3] = {
      {0.5, 3, 0.7113248654051871},
      {1.7, 10, 0.08808725825143941},
      {2.5, 40.5, 0.010555199654519606},
      {0.01, 2, 0.9954983809051906},
      {5, 20, 0.0},
  };
  // In the row (5, 20) z^2/nu = 25/20 = 1.25 is capped at 1, so I = 1 and the tail is 0. Only the
  // absolute 1e-15 leaves room for rounding there.
  for (const auto& r : kRows) EXPECT_TRUE(close(ldvTProbability(r[0], r[1]), r[2], 1e-12, 1e-15));
  EXPECT_DOUBLE_EQ(ldvTProbability(0, 5), 1);
  // With nu = 1 the second beta parameter (nu-1)/2 is 0 and the incomplete beta is not defined;
  // the result is missing, not a number.
  EXPECT_TRUE(rtIsMissing(ldvTProbability(1, 1)));
  // This z lies just above the square root of the largest double, so z^2 would overflow. The
  // expected result is missing, not a tail of 0.
  EXPECT_TRUE(rtIsMissing(ldvTProbability(1.3407807929943e154, 5)));
}

TEST(LdvIncompleteBeta, InverseAndFQuantiles) {
  // inverse incomplete beta: p, a, b, x
  constexpr double kBeta[][4] = {
      {0.05, 2, 3, 0.09761146288641434},   {0.9, 2.5, 7, 0.45172680176411584},
      {0.3, 0.5, 0.5, 0.2061073738537634}, {1e-06, 0.7, 4, 6.068098616278657e-10},
      {0.5, 20, 30, 0.3986563462632246},   {0.999, 3, 1.5, 0.9962503975207272},
  };
  for (const auto& r : kBeta) {
    SCOPED_TRACE(::testing::Message() << "p " << r[0] << " a " << r[1] << " b " << r[2]);
    double x = -1;
    // ASSERT ends the test on a failing status, so x is compared only after a successful call. The
    // row with a = b = 1/2 can be checked by hand: x = sin^2(pi p / 2), which is 0.2061 at p =
    // 0.3.
    ASSERT_EQ(ldvInverseIncompleteBeta(r[0], r[1], r[2], &x), 0);
    EXPECT_TRUE(close(x, r[3], 1e-9));
  }
  double x = -1;
  // The end points p = 0 and p = 1 are valid input and must give exactly 0 and 1. Starting x at -1
  // shows that the call wrote it.
  EXPECT_EQ(ldvInverseIncompleteBeta(0, 2, 3, &x), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(ldvInverseIncompleteBeta(1, 2, 3, &x), 0);
  EXPECT_EQ(x, 1);

  // F quantiles: p (lower tail), nu1, nu2, quantile
  constexpr double kF[][4] = {
      {0.95, 3, 20, 3.09839121214078},   {0.5, 7, 7, 1.0000000000000004},
      {0.99, 1, 5, 16.25817703983365},   {0.05, 10, 4, 0.2875174563075271},
      {0.9, 120, 60, 1.347568415219309},
  };
  for (const auto& r : kF) {
    SCOPED_TRACE(::testing::Message() << "p " << r[0] << " nu " << r[1] << " " << r[2]);
    double f = 0;
    // Despite its name this function takes the lower-tail probability, while ldvFQuantileFromBeta
    // takes the upper tail. Hence 1 - p below: 0.95 here and 0.05 there both lead to 3.098 for (3,
    // 20).
    ASSERT_EQ(ldvUpperFQuantile(r[0], r[1], r[2], &f), 0);
    EXPECT_TRUE(close(f, r[3], 1e-8));
    EXPECT_TRUE(close(ldvFQuantileFromBeta(1 - r[0], r[1], r[2]), r[3], 1e-8));
  }
  // With equal degrees of freedom F and 1/F have the same distribution, so the median is 1.
  EXPECT_TRUE(close(ldvFQuantileFromBeta(0.5, 9, 9), 1, 1e-9));
  // An F quantile cannot be negative, so -1 is free to signal bad input: a probability of 0, below
  // 0 or above 1, or degrees of freedom that are not positive.
  for (const double q : {0.0, -0.1, 1.5}) EXPECT_EQ(ldvFQuantileFromBeta(q, 3, 4), -1);
  EXPECT_EQ(ldvFQuantileFromBeta(0.5, 0, 4), -1);
  EXPECT_EQ(ldvFQuantileFromBeta(0.5, 3, -1), -1);
  double f = 0;
  EXPECT_EQ(ldvUpperFQuantile(1, 3, 4, &f), 1);  // upper-tail probability 0
  EXPECT_EQ(f, -1);
}

TEST(LdvGammaFunctions, DigammaAndTrigamma) {
  // digamma: x, psi(x)
  constexpr double kDigamma[][2] = {
      {1, -0.5772156649015329},   {0.5, -1.9635100260214235},  {1e-08, -100000000.57721564},
      {3.7, 1.1671535393615113},  {19.99, 2.970011152561764},  {20, 2.970523992242149},
      {250.5, 5.521461584527047}, {-0.5, 0.03648997397857652}, {-2.25, 4.158583564657972},
      {-30.5, 3.434030554207563},
  };
  // Negative arguments between the poles are valid. The recurrence psi(x) = psi(x+1) - 1/x links
  // two rows: psi(-0.5) = -1.96351 + 2 = 0.03649.
  for (const auto& r : kDigamma) {
    SCOPED_TRACE(::testing::Message() << "x " << r[0]);
    double v = 0;
    ASSERT_EQ(ldvDigamma(r[0], &v), 0);
    EXPECT_TRUE(close(v, r[1], 1e-13, 1e-15));
  }
  // Digamma has poles at 0 and the negative integers. Callers get both status 1 and a missing
  // value.
  for (const double pole : {0.0, -2.0, -17.0}) {
    double v = 0;
    EXPECT_EQ(ldvDigamma(pole, &v), 1);
    EXPECT_TRUE(rtIsMissing(v));
  }
  // trigamma: x, psi'(x)
  constexpr double kTrigamma[][2] = {
      {1, 1.6449340668482264},
      {0.5, 4.934802200544679},
      {0.0001, 100000001.64469367},
      {3.7, 0.3100378576700383},
      {5.5, 0.19934238698962767},
      {6, 0.18132295573711532},
      {24.9, 0.040977873395220604},
      {25.5, 0.03999466964956292},
      {1000000.0, 1.0000005000001667e-06},
      {-0.5, 8.934802200544679},
      {-2.25, 19.37941051186914},
      {-30.5, 9.837349132820686},
  };
  for (const auto& r : kTrigamma) {
    SCOPED_TRACE(::testing::Message() << "x " << r[0]);
    // Starting at 7 proves that the flag is cleared on success and not merely left alone.
    int32_t pole = 7;
    EXPECT_TRUE(close(ldvTrigamma(r[0], &pole), r[1], 1e-13));
    EXPECT_EQ(pole, 0);
  }
  int32_t pole = 0;
  // Unlike digamma, trigamma reports a pole by returning -1e35 and setting the flag, so a caller
  // has to test the flag and not for a missing value.
  EXPECT_EQ(ldvTrigamma(-3, &pole), -1e35);
  EXPECT_EQ(pole, 1);
}

TEST(LdvBessel, KOfOrderOneQuarterAcrossTheMethods) {
  // Bessel K of order 1/4: x, K(x) (both sides of the switch at 1/2)
  constexpr double kRows[][2] = {
      {1e-10, 681.7174746305784},   {0.01, 6.16574126413924},      {0.4999, 0.9604935394541035},
      {0.5, 0.960316324931886},     {1, 0.4307397744485855},       {2.5, 0.06301715899861951},
      {4.999, 0.00371637677525214}, {5, 0.0037123027320318407},    {10, 1.783318443980639e-05},
      {50, 3.412278887574886e-23},  {300, 3.724082115730835e-132}, {700, 4.669984759813366e-306},
  };
  for (const auto& r : kRows) EXPECT_TRUE(close(ldvBesselK14(r[0]), r[1], 2e-15)) << r[0];
  // K grows without bound towards 0 and is positive for x > 0, so -1 cannot be mistaken for a
  // value.
  EXPECT_EQ(ldvBesselK14(0), -1);
  EXPECT_EQ(ldvBesselK14(-1), -1);
}

TEST(LdvCramerVonMises, DistributionAndQuantile) {
  // Cramer-von Mises limiting distribution: w, P(W <= w)
  constexpr double kDistribution[][2] = {
      {0.02, 0.0030006143016018784}, {0.1, 0.4151265615932051}, {0.461, 0.9498928727982431},
      {1.0, 0.9975395478198661},     {2.5, 0.9999990257899798},
  };
  for (const auto& r : kDistribution) {
    // The record is both input and output, and mode decides the direction. Here statistic goes in
    // and probability comes out; the call also fills in seriesTolerance, which starts at 0.
    CramerVonMisesRecord record{};
    record.mode = kLdvCvmDistribution;
    record.statistic = r[0];
    ASSERT_EQ(ldvCramerVonMises(&record), 0);
    EXPECT_TRUE(close(record.probability, r[1], 1e-11)) << r[0];
    EXPECT_EQ(record.seriesTolerance, 1e-12);
  }
  // Cramer-von Mises quantiles: p, w
  constexpr double kQuantile[][2] = {
      {0.5, 0.11887955098034816},
      {0.95, 0.4613612936058758},
      {0.99, 0.7434593137557679},
  };
  for (const auto& r : kQuantile) {
    CramerVonMisesRecord record{};
    record.mode = kLdvCvmQuantile;
    record.probability = r[0];
    ASSERT_EQ(ldvCramerVonMises(&record), 0) << r[0];
    // The quantile search overwrites probability with the one it reached, so the requested value
    // is kept in targetProbability.
    EXPECT_EQ(record.targetProbability, r[0]);
    EXPECT_EQ(record.probabilityTolerance, 1.053671212772351e-8);
    // The search stops within 1.05e-8 r of the probability: the statistic is as close as
    // that allows, given the density of W near each point.
    EXPECT_TRUE(close(record.statistic, r[1], 1e-6)) << r[0];
    EXPECT_TRUE(close(record.probability, r[0], 1.1e-8));
  }
  // One record serves the three edge cases in turn, so each sets the fields its mode reads. A
  // negative statistic fails, while a tiny positive one succeeds with probability exactly 0.
  CramerVonMisesRecord record{};
  record.mode = kLdvCvmDistribution;
  record.statistic = -0.1;
  EXPECT_EQ(ldvCramerVonMises(&record), 1);
  record.statistic = 1e-9;
  EXPECT_EQ(ldvCramerVonMises(&record), 0);
  EXPECT_EQ(record.probability, 0);
  record.mode = kLdvCvmQuantile;
  // A target only 1e-11 short of 1 is refused with status 1, although 0.99 above succeeds.
  record.probability = 0.99999999999;
  EXPECT_EQ(ldvCramerVonMises(&record), 1);
}

TEST(LdvChebyshevSeries, KindsAgainstClosedForms) {
  const double c[3] = {1, 2, 3};
  const double x = 0.3;
  // The reference uses T_k(v) = cos(k acos v), which holds for |v| <= 1 only. The shifted case
  // stays inside: 2 * 0.3 - 1 = -0.4.
  auto t = [](int k, double v) { return std::cos(k * std::acos(v)); };
  struct Case {
    int32_t kind;
    double expected;
  };
  const Case cases[] = {
      {0, 1 + 2 * t(1, x) + 3 * t(2, x)},
      {kLdvChebyshevOdd, t(1, x) + 2 * t(3, x) + 3 * t(5, x)},
      {kLdvChebyshevEven, 1 + 2 * t(2, x) + 3 * t(4, x)},
      {kLdvChebyshevShifted, 1 + 2 * t(1, 2 * x - 1) + 3 * t(2, 2 * x - 1)},
      {kLdvChebyshevHalfFirst, 0.5 + 2 * t(1, x) + 3 * t(2, x)},
  };
  for (const Case& k : cases) {
    // The last argument carries the kind in and the status out, so each call needs its own copy;
    // k.kind stays intact for the failure message.
    int32_t kind = k.kind;
    EXPECT_NEAR(ldvChebyshevSeries(c, 3, x, &kind), k.expected, 1e-14) << k.kind;
    EXPECT_EQ(kind, 0);
  }
  int32_t kind = 0;
  // An x outside [-1, 1] gives the largest double and status 1.
  EXPECT_EQ(ldvChebyshevSeries(c, 3, 1.5, &kind), std::numeric_limits<double>::max());
  EXPECT_EQ(kind, 1);
  // The failed call left 1 here, which the next call would read as a kind, so it must be reset.
  kind = 0;
  EXPECT_EQ(ldvChebyshevSeries(c, -1, 0.5, &kind), std::numeric_limits<double>::max());
  EXPECT_EQ(kind, 1);
}

TEST(LdvScaledNorm, NoOverflowOrUnderflowAndStrides) {
  const double big[2] = {3e200, 4e200};
  // Squaring 3e200 would overflow and squaring 3e-200 would underflow to 0, so a plain sum of
  // squares fails at both ends. The 3-4-5 triangle gives the exact answers.
  EXPECT_DOUBLE_EQ(ldvScaledNorm2(2, 1, big), 5e200);
  const double small[2] = {-3e-200, 4e-200};
  EXPECT_DOUBLE_EQ(ldvScaledNorm2(2, 1, small), 5e-200);
  // Every other element: 1, 2, 2 -> 3.
  const double strided[6] = {1, 100, -2, 100, 2, 100};
  EXPECT_DOUBLE_EQ(ldvScaledNorm2(3, 2, strided), 3);
  // The argument order differs from the norm's: array, stride, count. The 100s in the gaps would
  // show up at once if the stride were ignored; the -2 counts by its absolute value.
  EXPECT_EQ(ldvMaxAbsStrided(strided, 2, 3), 2);
  EXPECT_EQ(ldvMaxAbsStrided(strided + 1, 2, 1), 100);
  EXPECT_EQ(ldvMaxAbsStrided(strided, 2, 0), 0);
  const double zeros[3] = {0, 0, 0};
  // With all elements 0 there is no scale to divide by, and the result must be 0, not NaN. A count
  // of 0 gives 0 too.
  EXPECT_EQ(ldvScaledNorm2(3, 1, zeros), 0);
  EXPECT_EQ(ldvScaledNorm2(0, 1, big), 0);
}

}  // namespace

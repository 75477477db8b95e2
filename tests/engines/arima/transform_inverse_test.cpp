// Tests of the inverses of forecasts with standard errors: the LOG and SQRT closed forms and the
// integrated LOGIT and Box-Cox forms against the known moments of the lognormal, of squared
// normals and of an independent quadrature; negligible and missing inputs, failed points, the
// weight table filled on first use, and the ARIMA engine's wrapper with its pool.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engines/arima/series_transform.h"
#include "runtime/missing.h"
#include "support/tracking_pool.h"

namespace {

constexpr double kM = kRtMissing;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

struct Inverted {
  double value = 0.0;
  double error = 0.0;
  int32_t result = 0;
};

// One point through armInverseMean (median = false) or armInverseMedian with a fresh table.
Inverted invertOne(bool median, int32_t code, double parameter, double z, double sigma) {
  std::vector<double> table(101, kM);
  Inverted out;
  out.result = median ? armInverseMedian(&z, &sigma, 1, code, parameter, 100, 10, table.data(),
                                         &out.value, &out.error)
                      : armInverseMean(&z, &sigma, 1, code, parameter, 100, 10, table.data(),
                                       &out.value, &out.error);
  return out;
}

void expectRelative(double got, double want, double tolerance, const char* what) {
  EXPECT_NEAR(got, want, tolerance * std::fabs(want)) << what;
}

TEST(TransformInverse, MeanAndMedianMatchTheKnownMoments) {
  struct Case {
    const char* name;
    int32_t code;
    double parameter;
    double z, sigma;
    double mean, sd;      // MEAN: value and error
    double median, rmse;  // MEDIAN: value and error about it
    double tolerance;     // relative
  };
  // LOG, shift 2, z = 1, σ = 0.5 (lognormal; python3): m = e, w = exp(σ²/2),
  //   mean = m·w - 2 = 1.080216848918031, sd = m·w·sqrt(w² - 1) = 1.6415718456238662,
  //   median = e - 2 = 0.7182818284590451, rmse = sqrt((m·w - m)² + sd²) = 1.6809982401476786.
  // BOXCOX λ = 0 is the same lognormal without the shift: mean 3.080216848918031.
  // SQRT, shift 1, z = 3, σ = 0.5: Z² has mean z² + σ² and variance (4z² + 2σ²)σ², so
  //   mean 8.25, sd sqrt(9.125) = 3.020761493398643, median 8, rmse sqrt(9.1875) =
  //   3.031088913245535.
  // BOXCOX λ = 0.5: y = X² with X = 1 + Z/2 ~ N(μ, s²), E[X²] = μ² + s²,
  //   Var[X²] = 4μ²s² + 2s⁴. z = -1, σ = 0.1: μ = 0.5, s = 0.05: mean 0.2525, sd
  //   sqrt(0.0025125) = 0.050124844139408556, median 0.25, rmse sqrt(0.00251875) =
  //   0.05018714974971183. z = 18, σ = 2: μ = 10, s = 1: mean 101, sd sqrt(402) =
  //   20.049937655763422, rmse sqrt(1 + 402).
  // Shifted Box-Cox λ = 0.5: X = Z/2 + 0.875; z = 2.25, σ = 0.2: μ = 2, s = 0.1: mean 4.01,
  //   sd sqrt(0.1602) = 0.40024992192379, median 4, rmse sqrt(0.0001 + 0.1602).
  // LOGIT scale 1 (python3, Simpson's rule with 200000 panels over ±14 sd of the logistic
  //   function against the normal density): z = 0, σ = 1: mean 0.5 (symmetry), sd
  //   0.2082763449316959; z = 1.5, σ = 0.7: mean 0.7965186904050364, sd 0.10863127430467721,
  //   median 1/(1 + e^-1.5) = 0.8175744761936437, rmse 0.11065306083535935. A scale of 0.5
  //   doubles every value.
  const std::vector<Case> cases = {
      {"log", kArmTransformLog, 2.0, 1.0, 0.5, 1.080216848918031, 1.6415718456238662,
       0.7182818284590451, 1.6809982401476786, 1e-13},
      {"boxcox log branch", kArmTransformBoxCox, 0.0, 1.0, 0.5, 3.080216848918031,
       1.6415718456238662, 2.718281828459045, 1.6809982401476786, 1e-7},
      {"sqrt", kArmTransformSqrt, 1.0, 3.0, 0.5, 8.25, 3.020761493398643, 8.0, 3.031088913245535,
       1e-14},
      {"boxcox 0.5 below one", kArmTransformBoxCox, 0.5, -1.0, 0.1, 0.2525, 0.050124844139408556,
       0.25, 0.05018714974971183, 1e-8},
      {"boxcox 0.5", kArmTransformBoxCox, 0.5, 18.0, 2.0, 101.0, 20.049937655763422, 100.0,
       std::sqrt(403.0), 1e-8},
      {"shifted boxcox 0.5", kArmTransformShiftedBoxCox, 0.5, 2.25, 0.2, 4.01, 0.40024992192379,
       4.0, std::sqrt(0.1603), 1e-8},
      {"logit symmetric", kArmTransformLogit, 1.0, 0.0, 1.0, 0.5, 0.2082763449316959, 0.5,
       0.2082763449316959, 1e-8},
      {"logit", kArmTransformLogit, kM, 1.5, 0.7, 0.7965186904050364, 0.10863127430467721,
       0.8175744761936437, 0.11065306083535935, 1e-8},
      {"logit scale 0.5", kArmTransformLogit, 0.5, 1.5, 0.7, 2 * 0.7965186904050364,
       2 * 0.10863127430467721, 2 * 0.8175744761936437, 2 * 0.11065306083535935, 1e-8},
  };
  for (const Case& c : cases) {
    const Inverted mean = invertOne(false, c.code, c.parameter, c.z, c.sigma);
    EXPECT_EQ(mean.result, 0) << c.name;
    expectRelative(mean.value, c.mean, c.tolerance, c.name);
    expectRelative(mean.error, c.sd, c.tolerance, c.name);
    const Inverted median = invertOne(true, c.code, c.parameter, c.z, c.sigma);
    EXPECT_EQ(median.result, 0) << c.name;
    expectRelative(median.value, c.median, 1e-13, c.name);
    expectRelative(median.error, c.rmse, c.tolerance, c.name);
  }
}

TEST(TransformInverse, ZeroOrNegligibleErrorGivesThePointInverseWithTheDeltaMethodError) {
  // σ = 0 under LOG and SQRT: the value is the point inverse and the error 0.
  for (bool median : {false, true}) {
    const Inverted log = invertOne(median, kArmTransformLog, 1.0, 2.0, 0.0);
    EXPECT_EQ(log.result, 0);
    EXPECT_NEAR(log.value, std::exp(2.0) - 1.0, 1e-14);
    EXPECT_EQ(log.error, 0.0);
    const Inverted root = invertOne(median, kArmTransformSqrt, kM, -3.0, 0.0);
    EXPECT_EQ(root.result, 0);
    EXPECT_EQ(root.value, 9.0);
    EXPECT_EQ(root.error, 0.0);
  }
  // LOGIT, z = 1, σ = 1e-12: value L = 1/(1 + e^-1) = 0.7310585786300049 and error
  // L(1 - L)·σ = 1.9661193324148184e-13 (python3). MEAN completes the point; MEDIAN does not
  // integrate a negligible error and flags the point, with the same value and error.
  for (bool median : {false, true}) {
    const Inverted logit = invertOne(median, kArmTransformLogit, kM, 1.0, 1e-12);
    EXPECT_EQ(logit.result, median ? 1 : 0);
    EXPECT_NEAR(logit.value, 0.7310585786300049, 1e-15);
    EXPECT_NEAR(logit.error, 1.9661193324148184e-13, 1e-26);
  }
  // Box-Cox λ = 0.5, z = 1e6, σ = 1e-3 (below 1.05e-8·|z|): y = (1 + z/2)², so the error is
  // g'(z)·σ = (1 + z/2)·σ = 500.001 (by hand), not σ.
  for (bool median : {false, true}) {
    const Inverted boxcox = invertOne(median, kArmTransformBoxCox, 0.5, 1e6, 1e-3);
    EXPECT_EQ(boxcox.result, median ? 1 : 0);
    EXPECT_DOUBLE_EQ(boxcox.value, 500001.0 * 500001.0);
    EXPECT_NEAR(boxcox.error, 500.001, 1e-9);
  }
}

// Box-Cox with λ > 0: below the zero of the base λz + 1 the value has come down to 0 and those
// nodes carry no mass, while the nodes above z count in full. References: mpmath 1.3 quad at 40
// digits of E[G], sd and sqrt(E[(G - p)²]) with G = max(0, 1 + λZ)^(1/λ), Z ~ N(z, σ²),
// integrated from the zero -1/λ (the double λ and z taken exactly). 1/λ = 4 is whole, so a
// power of a negative base would fold the nodes back up instead; 1/λ = 2.5 could not be taken.
// The grid's stopping rule leaves up to 7e-9 relative (measured), the kink at the zero less.
TEST(TransformInverse, BoxCoxNodesBelowTheZeroOfThePowerCarryNoMass) {
  struct Case {
    double lambda, z, sigma;
    double mean, sd, median, rmse;
  };
  const Case cases[] = {
      {0.25, -3.0, 0.5, 0.010496479912955488, 0.017848170619772623, 0.00390625,
       0.019025990769947513},
      {0.4, -1.5, 0.4, 0.1312007744543763, 0.11551042853972333, 0.10119288512538813,
       0.11934459570257604},
  };
  for (const Case& c : cases) {
    const Inverted mean = invertOne(false, kArmTransformBoxCox, c.lambda, c.z, c.sigma);
    EXPECT_EQ(mean.result, 0) << c.lambda;
    expectRelative(mean.value, c.mean, 1e-7, "mean");
    expectRelative(mean.error, c.sd, 1e-7, "sd");
    const Inverted median = invertOne(true, kArmTransformBoxCox, c.lambda, c.z, c.sigma);
    EXPECT_EQ(median.result, 0) << c.lambda;
    expectRelative(median.value, c.median, 1e-14, "median");
    expectRelative(median.error, c.rmse, 1e-7, "rmse");
  }
}

// Box-Cox with λ < 0 has a pole where the base λz + 1 (- λ³) is 0, and the value goes to
// infinity there. With the pole 15 σ away the grid stops long before it: λ = -0.3, z = 1.8,
// σ = 0.1 has mean 13.733031235714759 and sd 3.1086949785893338, median 13.3088509430368 and
// rmse 3.1375011379444786 (mpmath 1.3 quad at 40 digits up to 1e-6 below the pole; moving the
// cut to 1e-9 changes the mean by 8e-29; the grid's stopping rule leaves 5e-9 relative in the
// sd, measured). Where the grid reaches the pole the mean diverges:
// the point fails, flagged by MEAN and MEDIAN, with the point inverse as its value.
TEST(TransformInverse, BoxCoxPoleOfANegativeLambdaFailsThePointItReaches) {
  const Inverted far = invertOne(false, kArmTransformBoxCox, -0.3, 1.8, 0.1);
  EXPECT_EQ(far.result, 0);
  expectRelative(far.value, 13.733031235714759, 1e-9, "mean");
  expectRelative(far.error, 3.1086949785893338, 1e-8, "sd");
  const Inverted farMedian = invertOne(true, kArmTransformBoxCox, -0.3, 1.8, 0.1);
  EXPECT_EQ(farMedian.result, 0);
  expectRelative(farMedian.error, 3.1375011379444786, 1e-8, "rmse");

  struct Case {
    const char* name;
    int32_t code;
    double lambda, z, sigma;
    double pointInverse;  // (λz + 1 (- λ³))^(1/λ), by hand
  };
  const Case cases[] = {
      // The pole 5.1 σ above z.
      {"lambda -0.3", kArmTransformBoxCox, -0.3, 1.8, 0.3, std::pow(0.46, -1.0 / 0.3)},
      // λ = -1 takes negative bases too: the pole 2.5 σ above a positive base, and 1.7 σ below
      // a negative one.
      {"lambda -1 below the pole", kArmTransformBoxCox, -1.0, 0.5, 0.2, 2.0},
      {"lambda -1 above the pole", kArmTransformBoxCox, -1.0, 1.5, 0.3, -2.0},
      // Base -0.5·1.5 + 1 + 0.125 = 0.375, the pole at z = 2.25, 2.5 σ above.
      {"shifted lambda -0.5", kArmTransformShiftedBoxCox, -0.5, 1.5, 0.3, 1.0 / (0.375 * 0.375)},
  };
  for (const Case& c : cases) {
    for (bool median : {false, true}) {
      const Inverted out = invertOne(median, c.code, c.lambda, c.z, c.sigma);
      EXPECT_EQ(out.result, 1) << c.name << " median " << median;
      expectRelative(out.value, c.pointInverse, 1e-14, c.name);
      EXPECT_EQ(bits(out.error), bits(kRtMissing)) << c.name << " median " << median;
    }
  }
}

TEST(TransformInverse, MissingForecastsAndErrors) {
  const double letterM = rtMissingFromChar(u'M');
  // MEAN leaves a missing forecast unflagged for LOG, SQRT and Box-Cox, but flags LOGIT, which
  // passes the input's own missing code on. MEDIAN flags every missing forecast.
  struct Case {
    int32_t code;
    bool median;
    int32_t result;
    double value;  // expected bits
  };
  const std::vector<Case> cases = {
      {kArmTransformLog, false, 0, kM},       {kArmTransformSqrt, false, 0, kM},
      {kArmTransformBoxCox, false, 0, kM},    {kArmTransformLogit, false, 1, letterM},
      {kArmTransformLog, true, 1, kM},        {kArmTransformBoxCox, true, 1, kM},
      {kArmTransformLogit, true, 1, letterM}, {kArmTransformShiftedBoxCox, true, 1, kM},
  };
  for (const Case& c : cases) {
    const Inverted out = invertOne(c.median, c.code, 0.5, letterM, 0.3);
    EXPECT_EQ(out.result, c.result) << c.code << " median " << c.median;
    EXPECT_EQ(bits(out.value), bits(c.value)) << c.code << " median " << c.median;
    EXPECT_EQ(bits(out.error), bits(kRtMissing)) << c.code << " median " << c.median;
  }
  // A missing standard error: MEDIAN keeps the point inverse and flags the missing error; MEAN
  // cannot correct the bias, gives missing value and error, and flags the closed forms.
  const Inverted median = invertOne(true, kArmTransformLog, kM, 0.0, kM);
  EXPECT_EQ(median.result, 1);
  EXPECT_EQ(median.value, 1.0);
  EXPECT_EQ(bits(median.error), bits(kRtMissing));
  const Inverted mean = invertOne(false, kArmTransformLog, kM, 0.0, kM);
  EXPECT_EQ(mean.result, 1);
  EXPECT_EQ(bits(mean.value), bits(kRtMissing));
  // A negative standard error is treated as unusable, not as its absolute value.
  const Inverted negative = invertOne(true, kArmTransformSqrt, kM, 2.0, -1.0);
  EXPECT_EQ(negative.result, 1);
  EXPECT_EQ(negative.value, 4.0);
  EXPECT_EQ(bits(negative.error), bits(kRtMissing));
}

TEST(TransformInverse, PointsThatOverflowAreFlaggedWithAMissingError) {
  // LOG: e^710 overflows; e^700 with σ = 40 has 700 + 800 above the exponent limit.
  const Inverted big = invertOne(false, kArmTransformLog, kM, 710.0, 0.1);
  EXPECT_EQ(big.result, 1);
  EXPECT_EQ(bits(big.value), bits(kRtMissing));
  const Inverted wide = invertOne(true, kArmTransformLog, kM, 700.0, 40.0);
  EXPECT_EQ(wide.result, 1);
  EXPECT_NEAR(wide.value / std::exp(700.0), 1.0, 1e-14);
  EXPECT_EQ(bits(wide.error), bits(kRtMissing));
  // Box-Cox log branch at z = 700: the point inverse exists, but the nodes pass the overflow
  // bound, so the integration fails; the value stays the point inverse.
  for (bool median : {false, true}) {
    const Inverted boxcox = invertOne(median, kArmTransformBoxCox, 0.0, 700.0, 5.0);
    EXPECT_EQ(boxcox.result, 1);
    EXPECT_NEAR(boxcox.value / std::exp(700.0), 1.0, 1e-14);
    EXPECT_EQ(bits(boxcox.error), bits(kRtMissing));
  }
  // The MEAN of a point whose inverse fails is missing and not flagged (told by the missing
  // value); MEDIAN flags it.
  EXPECT_EQ(invertOne(false, kArmTransformBoxCox, -1.0, 1.0, 0.1).result, 0);
  EXPECT_EQ(invertOne(true, kArmTransformBoxCox, -1.0, 1.0, 0.1).result, 1);
}

TEST(TransformInverse, TableIsFilledOnFirstUseAndOtherCodesCopy) {
  std::vector<double> table(101, kM);
  const double z[] = {0.0, 1.0};
  const double sigma[] = {0.5, 0.5};
  double values[2];
  double errors[2];
  ASSERT_EQ(
      armInverseMean(z, sigma, 2, kArmTransformLogit, kM, 100, 10, table.data(), values, errors),
      0);
  EXPECT_DOUBLE_EQ(table[0], 0.03989422804014327);  // 1/sqrt(2π)/10
  // An empty table that cannot be filled, or no table, refuses the call.
  std::vector<double> empty(1, kM);
  EXPECT_EQ(
      armInverseMedian(z, sigma, 2, kArmTransformBoxCox, 0.5, 0, 10, empty.data(), values, errors),
      -1);
  EXPECT_EQ(armInverseMean(z, sigma, 2, kArmTransformLogit, kM, 100, 10, nullptr, values, errors),
            -1);
  EXPECT_EQ(armInverseMean(z, sigma, 0, kArmTransformLog, kM, 0, 0, nullptr, values, errors), -1);
  // LOG needs no table.
  EXPECT_EQ(armInverseMedian(z, sigma, 2, kArmTransformLog, kM, 0, 0, nullptr, values, errors), 0);
  // No transform: forecasts and their errors come back as they are.
  ASSERT_EQ(armInverseMean(z, sigma, 2, kArmTransformAuto, kM, 0, 0, nullptr, values, errors), 0);
  EXPECT_EQ(values[1], 1.0);
  EXPECT_EQ(errors[1], 0.5);
}

TEST(TransformInverse, PerPointMeanEntriesAgreeWithTheSeriesInverse) {
  std::vector<double> table(101, kM);
  ASSERT_EQ(armNormalWeights(100, 10, table.data()), 0);
  double value = 0.0;
  double error = 0.0;
  // Shifted Box-Cox λ = 0.5, z = 2.25, σ = 0.2: mean 4.01, sd sqrt(0.1602) (see above).
  EXPECT_EQ(armMeanShiftedBoxCoxPoint(2.25, 0.2, 0.5, 100, 10, table.data(), &value, &error), 0);
  EXPECT_NEAR(value, 4.01, 1e-8);
  EXPECT_NEAR(error, 0.40024992192379, 1e-8);
  EXPECT_EQ(armMeanBoxCoxPoint(-1.0, 0.1, 0.5, 100, 10, table.data(), &value, &error), 0);
  EXPECT_NEAR(value, 0.2525, 1e-9);
  EXPECT_EQ(armMeanLogitPoint(0.0, 1.0, kM, 100, 10, table.data(), &value, &error), 0);
  EXPECT_NEAR(value, 0.5, 1e-12);
  // Missing input is not integrated and not a failure.
  EXPECT_EQ(armMeanBoxCoxPoint(kM, 0.1, 0.5, 100, 10, table.data(), &value, &error), -1);
  // An empty table is refused by the per-point entries.
  std::vector<double> empty(101, kM);
  EXPECT_EQ(armMeanLogitPoint(0.0, 1.0, kM, 100, 10, empty.data(), &value, &error), -1);
}

TEST(TransformInverse, ArimaForecastInverseUsesThePoolAndClearsUnusableValues) {
  // LOG MEDIAN at z = 1, σ = 0.5, shift 2: 0.7182818284590451 and 1.6809982401476786 (above).
  const double z[] = {1.0, 710.0};
  const double sigma[] = {0.5, 0.5};
  double values[2];
  double errors[2];
  test_support::TrackingPool pool(nullptr, -1);
  ASSERT_EQ(armInverseForecasts(z, sigma, 2, kArmTransformLog, 2.0, kArmInverseMedian, pool.pool(),
                                values, errors),
            0);
  EXPECT_NEAR(values[0], 0.7182818284590451, 1e-14);
  EXPECT_NEAR(errors[0], 1.6809982401476786, 1e-13);
  EXPECT_EQ(bits(values[1]), bits(kRtMissing));
  EXPECT_EQ(bits(errors[1]), bits(kRtMissing));
  EXPECT_EQ(pool.live(), 0);

  // MEAN through the integrated table: shifted Box-Cox as above.
  const double zb[] = {2.25};
  const double sb[] = {0.2};
  ASSERT_EQ(armInverseForecasts(zb, sb, 1, kArmTransformShiftedBoxCox, 0.5, kArmInverseNone,
                                pool.pool(), values, errors),
            0);
  EXPECT_NEAR(values[0], 4.01, 1e-8);
  EXPECT_EQ(pool.live(), 0);

  // Values beyond B / count are cleared with their errors: B / 2 = 6.7e153.
  const double huge[] = {1e154, -3.0};
  const double hugeErrors[] = {1.0, 1.0};
  ASSERT_EQ(armInverseForecasts(huge, hugeErrors, 2, kArmTransformNone, kM, kArmInverseMean,
                                pool.pool(), values, errors),
            0);
  EXPECT_EQ(bits(values[0]), bits(kRtMissing));
  EXPECT_EQ(bits(errors[0]), bits(kRtMissing));
  EXPECT_EQ(values[1], -3.0);
  EXPECT_EQ(errors[1], 1.0);

  EXPECT_EQ(armInverseForecasts(z, sigma, 0, kArmTransformLog, kM, kArmInverseMean, pool.pool(),
                                values, errors),
            kArmStatusTransformFailed);
  test_support::TrackingPool empty(nullptr, 0);
  EXPECT_EQ(armInverseForecasts(z, sigma, 2, kArmTransformLogit, kM, kArmInverseMean, empty.pool(),
                                values, errors),
            kArmStatusNoMemory);
  EXPECT_EQ(armInverseForecasts(z, sigma, 2, kArmTransformLog, kM, kArmInverseMean, nullptr, values,
                                errors),
            kArmStatusNoMemory);
}

}  // namespace

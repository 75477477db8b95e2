// erf and erfc against mpmath, the bivariate normal distribution function against mpmath
// quadrature (tests/random/probability_reference.py prints both tables and cross-checks the
// bivariate values with scipy.stats.multivariate_normal), the closed-form cases, the
// quadrature and the inverse Box-Cox transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"

namespace {

TEST(ErrorFunctions, AgreeWithMpmath) {
  struct Case {
    double x, erf, erfc;
  };
  // probability_reference.py: mpmath.erf and mpmath.erfc at 40 digits.
  const Case cases[] = {
      {0.1, 0.1124629160182848922, 0.8875370839817151078},
      {0.46875, 0.49261347321793799159, 0.50738652678206200841},
      {0.5, 0.52049987781304653768, 0.47950012218695346232},
      {1, 0.84270079294971486934, 0.15729920705028513066},
      {2.5, 0.99959304798255504106, 0.00040695201744495893956},
      {4, 0.99999998458274209972, 1.5417257900280018852e-8},
      {4.5, 0.99999999980338395585, 1.9661604415428874763e-10},
      {6, 0.99999999999999997848, 2.1519736712498913117e-17},
      {10, 1.0, 2.088487583762544757e-45},
      {26, 1.0, 5.6631924088561428465e-296},
      {-0.3, -0.32862675945912742764, 1.3286267594591274276},
      {-1.7, -0.98379045859077456363, 1.9837904585907745636},
      {-5, -0.99999999999846254021, 1.9999999999984625402},
  };
  // Two units in the last place for erf; for erfc the rounding of x^2 inside e^(-x^2) (taken
  // directly, without CALERF's splitting) grows the relative error with x^2.
  for (const Case& c : cases) {
    EXPECT_NEAR(dstErf(c.x), c.erf, 4.5e-16 * std::fabs(c.erf)) << c.x;
    EXPECT_NEAR(dstErfc(c.x), c.erfc, 2e-15 * std::max(1.0, c.x * c.x) * std::fabs(c.erfc)) << c.x;
  }
}

TEST(ErrorFunctions, IntervalsAndLimits) {
  EXPECT_EQ(dstErfc(0), 1.0);
  EXPECT_EQ(dstErf(0), 0.0);
  for (double x : {0.5, 1.3, 3.9, 4.0, 4.1, 9.0}) {
    EXPECT_EQ(dstErf(-x), -dstErf(x)) << x;
    EXPECT_EQ(dstErfc(-x), 2 - dstErfc(x)) << x;
  }
  EXPECT_EQ(dstErfc(27), 0.0);
  EXPECT_EQ(dstErfc(-27), 2.0);
  EXPECT_EQ(dstErfc(1e4), 0.0);
  EXPECT_EQ(dstErf(1e4), 1.0);
  // Below 4.2e-16 the square is dropped: erf(x) = x times A3/B3, that is 2/sqrt(pi).
  EXPECT_DOUBLE_EQ(dstErf(1e-17) / 1e-17, 2 / std::sqrt(std::numbers::pi));
  EXPECT_TRUE(std::isnan(dstErf(std::nan(""))));
}

TEST(BivariateNormal, AgreesWithQuadratureToOneInTenToTheTwelve) {
  struct Case {
    double x, y, rho, p;
  };
  // probability_reference.py: mpmath quadrature at 40 digits (scipy agrees to its 1e-5).
  const Case cases[] = {
      {0.3, -0.4, -0.999, 0.000073985143594603733319},
      {1.0, 0.5, -0.9, 0.53282548643468791911},
      {-1.2, 0.7, -0.5, 0.050285684059775243233},
      {0.25, 0.25, -0.1, 0.34352311464499085665},
      {2.0, -1.0, 0.0001, 0.15504713226293066145},
      {-0.5, -0.5, 0.2, 0.12071500854892199527},
      {1.5, 2.5, 0.5, 0.92983531552865828005},
      {-2.0, 1.0, 0.7, 0.022746549339122345347},
      {0.8, -0.2, 0.95, 0.42071435020590369846},
      {3.0, 3.5, 0.999, 0.99865010196836990547},
      {-3.0, -2.0, 0.999, 0.0013498980316300945267},
      {0.0, 1.0, 0.5, 0.4687429526451680831},  // the direct quadrature (x exactly 0)
      {1e-13, 1.0, 0.5, 0.4687429526452030262},
      {-6.0, 4.0, -0.3, 9.7463824121441427407e-10},
      {0.1, 5.0, 0.12, 0.53982775144636870673},
  };
  for (const Case& c : cases) {
    int32_t status = -7;
    EXPECT_NEAR(dstBivariateNormalCdf(c.x, c.y, c.rho, &status), c.p, 1e-12)
        << c.x << " " << c.y << " " << c.rho;
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(dstBivariateNormalCdf(c.y, c.x, c.rho, &status), c.p, 1e-12) << "symmetric";
  }
}

TEST(BivariateNormal, ClosedFormsAndInvalidCorrelations) {
  int32_t status = 0;
  EXPECT_EQ(dstBivariateNormalCdf(0.2, 0.3, 1.0000001, &status), -1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dstBivariateNormalCdf(0.2, 0.3, std::nan(""), &status), -1);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(rtIsMissing(dstBivariateNormalCdf(std::nan(""), 0.3, 0.5, &status)));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dstBivariateNormalCdf(0.2, 0.9, 1, &status), ivlNormalCdf(0.2));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dstBivariateNormalCdf(0.7, -0.7, -1, &status), 0);
  EXPECT_EQ(dstBivariateNormalCdf(0.3, 1.1, 0, &status), ivlNormalCdf(0.3) * ivlNormalCdf(1.1));
  // x = y = 0: 1/4 + asin(rho) / (2 pi), 1/3 for rho = 1/2.
  EXPECT_NEAR(dstBivariateNormalCdf(0, 0, 0.5, &status), 1.0 / 3, 1e-15);
  for (double rho : {-0.9, 0.0, 0.6}) {
    EXPECT_EQ(dstBivariateNormalCdf(-40, 1.5, rho, &status), 0);
    EXPECT_EQ(dstBivariateNormalCdf(40, 1.5, rho, &status), ivlNormalCdf(1.5));
  }
  // Every result with status 0 is at least 0.
  for (double rho = -0.999; rho < 1; rho += 0.111)
    for (double x = -8; x < 8; x += 1.7) {
      const double p = dstBivariateNormalCdf(x, -x / 3, rho, &status);
      EXPECT_EQ(status, 0);
      EXPECT_GE(p, 0);
      EXPECT_LE(p, 1 + 1e-15);
    }
}

TEST(Quadrature, SeriesCorrectionAndTheExponentialSubstitution) {
  // a - atan(a) from mpmath at 40 digits: the series keeps the digits that the subtraction
  // in double precision loses.
  EXPECT_NEAR(dstSeriesCorrection(0.1), 0.00033134750883797262155,
              4e-16 * 0.00033134750883797262155);
  EXPECT_NEAR(dstSeriesCorrection(0.05), 0.000041604278057238589994,
              4e-16 * 0.000041604278057238589994);
  EXPECT_NEAR(dstSeriesCorrection(0.01), 3.3331333476179365988e-7,
              4e-16 * 3.3331333476179365988e-7);
  // Exact to first order: a^3 / 3 for tiny a (the rational function's leading ratio).
  EXPECT_NEAR(dstSeriesCorrection(1e-6), 1e-18 / 3, 1e-11 * 1e-18);
  EXPECT_EQ(dstSeriesCorrection(0.5), 0.5 - std::atan(0.5));

  // Mode 2: integral of u e^(-u) over [0, inf) is 1; mode 3: integral of 1/(1 + u^2) over
  // [0, 1] is pi / 4.
  auto gammaTwo = [](double u, void*, double* out) {
    *out = u * std::exp(-u);
    return 0;
  };
  QuadratureRecord semi{};
  semi.tolerance = 1.110223024625157e-16;
  semi.centre = 1;
  semi.initialStep = 0.5;
  semi.maxHalvings = 15;
  semi.mode = 2;
  semi.convergenceTest = 1;
  semi.integrand = gammaTwo;
  double value = 0;
  ASSERT_EQ(dstAdaptiveIntegrate(&semi, &value), 0);
  EXPECT_NEAR(value, 1, 1e-14);

  auto arctan = [](double u, void*, double* out) {
    *out = 1 / (1 + u * u);
    return 0;
  };
  QuadratureRecord finite{};
  finite.tolerance = 1.110223024625157e-16;
  finite.upper = 1;
  finite.centre = 0.5;
  finite.initialStep = 0.5;
  finite.maxHalvings = 15;
  finite.mode = 3;
  finite.convergenceTest = 1;
  finite.integrand = arctan;
  ASSERT_EQ(dstAdaptiveIntegrate(&finite, &value), 0);
  EXPECT_NEAR(value, std::numbers::pi / 4, 1e-14);

  // An integrand that fails, and a centre term of zero, fail the integration; out untouched.
  auto failing = [](double, void*, double*) { return 1; };
  auto zero = [](double, void*, double* out) {
    *out = 0;
    return 0;
  };
  for (auto integrand : {+failing, +zero}) {
    QuadratureRecord r = finite;
    r.integrand = integrand;
    double untouched = 42;
    EXPECT_EQ(dstAdaptiveIntegrate(&r, &untouched), 1);
    EXPECT_EQ(untouched, 42);
  }
}

TEST(InverseBoxCox, CasesAndFailures) {
  struct Case {
    double y, lambda;
    int result;
    double value;  // NaN: the missing value
  };
  const double missing = std::nan("");
  const Case cases[] = {
      {1.5, 1e-9, 0, std::exp(1.5)},
      {2, 0.5, 0, 4},
      {-4, 0.5, 0, 1},         // base -1 with the whole exponent 2
      {-10, 0.3, 1, missing},  // negative base, fractional exponent
      {710, 0, 1, missing},    // the logarithmic case overflows
      {1e6, 2, 0, std::sqrt(2e6 + 1)},
      {0.5, -2, 1, missing},  // base 0 with the exponent -0.5
  };
  for (const Case& c : cases) {
    double out = 0;
    EXPECT_EQ(dstInverseBoxCox(c.y, c.lambda, &out), c.result) << c.y << " " << c.lambda;
    if (std::isnan(c.value))
      EXPECT_TRUE(rtIsMissing(out));
    else
      EXPECT_DOUBLE_EQ(out, c.value);
  }
  double out = 0;
  EXPECT_EQ(dstInverseBoxCox(kRtMissing, kRtMissing, &out), -1);
  EXPECT_TRUE(rtIsMissing(out));
  EXPECT_EQ(dstInverseBoxCox(3, kRtMissing, &out), 0);
  EXPECT_EQ(out, 3);
}

}  // namespace

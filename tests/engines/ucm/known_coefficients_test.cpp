// The fit span's predictions with the fixed regression coefficients known: a local level with a
// regressor that is zero until late. Checked against a scalar Kalman filter written out below
// (the exact diffuse start of a local level: a(1) = z(0), P(1) = h + q; the coefficient's GLS
// estimate from the innovations of the series and of the regressor through the same filter,
// the filter being linear in the data).
#include "engines/ucm/known_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/ucm/estimation_driver.h"
#include "runtime/missing.h"
#include "ucm_model_fixture.h"

namespace {

constexpr double kIrregular = 2.0, kLevel = 0.5;
constexpr int32_t kFirstNonZero = 24;

struct ScalarFit {
  double beta = 0.0;
  std::vector<double> predicted, variance;  // from t = 1
};

// The local level's filter of y - beta x with h and q known, and the GLS estimate of beta.
ScalarFit scalarReference(const std::vector<double>& y, const std::vector<double>& x) {
  const size_t n = y.size();
  auto innovations = [&](const std::vector<double>& z, std::vector<double>& v,
                         std::vector<double>& f) {
    double a = z[0], p = kIrregular + kLevel;
    v.assign(n, 0.0);
    f.assign(n, 0.0);
    for (size_t t = 1; t < n; ++t) {
      f[t] = p + kIrregular;
      v[t] = z[t] - a;
      const double k = p / f[t];
      a += k * v[t];
      p = p * (1.0 - k) + kLevel;
    }
  };
  std::vector<double> vy, vx, f;
  innovations(y, vy, f);
  innovations(x, vx, f);
  double sxy = 0.0, sxx = 0.0;
  for (size_t t = 1; t < n; ++t) {
    sxy += vx[t] * vy[t] / f[t];
    sxx += vx[t] * vx[t] / f[t];
  }
  ScalarFit out;
  out.beta = sxy / sxx;
  std::vector<double> z(n), vz;
  for (size_t t = 0; t < n; ++t) z[t] = y[t] - out.beta * x[t];
  innovations(z, vz, f);
  out.predicted.assign(n, 0.0);
  out.variance = f;
  for (size_t t = 1; t < n; ++t) out.predicted[t] = y[t] - vz[t];
  return out;
}

class KnownCoefficientTest : public ucmtest::OptimizerTest {};

TEST_F(KnownCoefficientTest, OnlyTheLevelsDiffuseStartWithholdsPredictions) {
  std::vector<double> y(30), x(30, 0.0);
  for (size_t t = 0; t < y.size(); ++t) {
    x[t] = t >= size_t{kFirstNonZero} ? 1.0 : 0.0;
    y[t] = 10.0 + 2.0 * std::sin(0.7 * double(t)) + 0.1 * double(t) - 3.0 * x[t];
  }
  UcmDescription* d = describe(R"(<UCMSpec version="1" name="m"><UCMSpecTable numIndependent="1">
      <Input symbol="X"/><Irregular initialVariance="2" fixedVariance="1"/>
      <Level initialVariance="0.5" fixedVariance="1"/></UCMSpecTable></UCMSpec>)");
  ASSERT_NE(d, nullptr);
  UcmEstimates e{};
  ASSERT_EQ(ucmEstimate(spanOf(y, x), *d, pool_, optimizer_, nullptr, &e), 0);
  const ScalarFit reference = scalarReference(y, x);

  // The coefficient's own diffuse start lasts until the regressor's first non-zero value: the
  // forecast run withholds every prediction up to there.
  const UcmForecast f = forecastOver(*e.fitted, y, 0, x);
  EXPECT_EQ(f.diffuseEnd, kFirstNonZero);

  UcmKnownCoefficientFit known;
  ASSERT_EQ(ucmKnownCoefficientFit(spanOf(y, x), e, pool_, &known), 0);
  EXPECT_EQ(known.count, 30);
  EXPECT_EQ(known.skipCount, 1);
  EXPECT_EQ(known.knownCount, 1);
  EXPECT_TRUE(rtIsMissing(known.predictions[0]));
  for (int32_t t = 1; t < 30; ++t) {
    EXPECT_NEAR(known.predictions[t], reference.predicted[size_t(t)], 1e-8) << t;
    EXPECT_NEAR(known.variances[t], reference.variance[size_t(t)], 1e-8) << t;
  }

  // On the scale of a logged series with median predictions: their exponentials.
  const SpecTransform log{1, 0.0, 3};
  UcmKnownCoefficientFit logged;
  ASSERT_EQ(ucmKnownCoefficientPredictions(spanOf(y, x), e, &log, pool_, &logged), 0);
  for (int32_t t = 1; t < 30; ++t)
    EXPECT_NEAR(logged.predictions[t], std::exp(reference.predicted[size_t(t)]),
                1e-7 * std::exp(reference.predicted[size_t(t)]))
        << t;
}

}  // namespace

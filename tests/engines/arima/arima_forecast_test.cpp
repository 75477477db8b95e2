// ARIMA forecasting: psi weights, forecasts and standard errors of AR(1), MA(1), random walks
// and the airline model against closed forms and plain python3 runs of the same recursions,
// missing values inside and at the end of the span, inputs through transfer functions,
// confidence limits, back-transformed forecasts and how far they reach, and the failure
// statuses.
#include "engines/arima/arima_forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "arima_test_models.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/psi_weights.h"
#include "runtime/missing.h"
#include "series_input.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;
constexpr double kZ975 = 1.9599639845400536;  // python3: NormalDist().inv_cdf(0.975)

using arima_test::Model;
using arima_test::Series;

struct Forecast {
  test_support::TrackingPool pool;
  ArimaForecastResult* r = nullptr;
  int32_t status = -1;
  int32_t total() const { return r->dataEnd + r->lead; }
};

void run(Forecast& out, Model& m, Series& s, int32_t lead, int32_t method, double alpha = 0.05) {
  FitSpan span{0, s.record.length, lead, {0, 0}};
  out.status = armForecastModel(m.view(), &s.record, span, method, alpha, out.pool.pool(),
                                out.pool.pool(), &out.r);
}

void expectNear(double expected, double actual, double tol = 1e-12) {
  ASSERT_FALSE(rtIsMissing(actual)) << "expected " << expected;
  EXPECT_NEAR(expected, actual, tol * std::max(1.0, std::fabs(expected)));
}

std::vector<double> airline(bool logged) {
  return test_support::exampleSeries("airline.csv", logged);
}

TEST(ArimaPsiWeights, MixedAndSeasonalProducts) {
  // ARMA(1,1) (1 - 0.7B) w = (1 - 0.3B) e: psi_j = (0.7 - 0.3) 0.7^(j-1).
  Model m(M, 1);
  LagFactor ma = m.factor({1}, {0.3});
  LagFactor ar = m.factor({1}, {0.7});
  double psi[6];
  armPsiWeights(ma, ar, psi, 6);
  EXPECT_EQ(1.0, psi[0]);
  for (int j = 1; j < 6; ++j) EXPECT_NEAR(0.4 * std::pow(0.7, j - 1), psi[j], 1e-15);

  // No AR: (1 - 0.4B)(1 - 0.6B^12) = 1 - 0.4B - 0.6B^12 + 0.24B^13; lag 13 is cut by N = 13.
  LagFactor airlineMa = m.factor({1, 12, 13}, {0.4, 0.6, -0.24});
  LagFactor none{0, nullptr, nullptr};
  std::vector<double> p(14, 9.0);
  armPsiWeights(airlineMa, none, p.data(), 13);
  for (int j = 0; j < 13; ++j) {
    const double expected = j == 0 ? 1 : j == 1 ? -0.4 : j == 12 ? -0.6 : 0;
    EXPECT_EQ(expected, p[j]) << j;
  }
  EXPECT_EQ(9.0, p[13]);
}

TEST(ArimaPsiWeights, DenseOperatorsAsAStoredStateKeepsThem) {
  // Operators 1 + c_1 B + ... (AR) and 1 + d_1 B + ... (MA), weights of d(B)/c(B):
  //   c = 1 - 0.7B, d = 1 - 0.3B: psi_j = (0.7 - 0.3) 0.7^(j-1);
  //   c = 1, d = 1 + 0.5B - 0.2B^2: psi = d itself, then 0;
  //   c = 1 - 0.5B, d = 1 + 0.4B + 0.1B^2 + 0.2B^3 (q > p): psi_1 = 0.9, psi_2 = 0.55,
  //   psi_3 = 0.475, then psi_j = 0.5 psi_(j-1) (hand expansion of the series).
  struct Case {
    std::vector<double> ar, ma, expected;
  };
  const std::vector<Case> cases = {
      {{1, -0.7}, {1, -0.3}, {1, 0.4, 0.28, 0.196, 0.1372}},
      {{1}, {1, 0.5, -0.2}, {1, 0.5, -0.2, 0, 0}},
      {{1, -0.5}, {1, 0.4, 0.1, 0.2}, {1, 0.9, 0.55, 0.475, 0.2375, 0.11875}},
  };
  for (const Case& c : cases) {
    const int32_t p = static_cast<int32_t>(c.ar.size()) - 1;
    const int32_t q = static_cast<int32_t>(c.ma.size()) - 1;
    const int32_t n = static_cast<int32_t>(c.expected.size());
    std::vector<int32_t> lags(std::max(p, q));
    std::vector<double> coefficients(p + q), psi(n + 1, 9.0);
    armPsiWeightsOfOperators(c.ar.data(), p, c.ma.data(), q, lags.data(), coefficients.data(),
                             psi.data(), n);
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(c.expected[j], psi[j], 1e-15) << j;
    EXPECT_EQ(9.0, psi[n]);  // nothing past the N weights asked for
  }
}

TEST(ArimaPsiWeights, IntegratedThroughTheDifferencing) {
  // (1 - B) w = (1 - 0.4B) e: psi = 1, 0.6, 0.6, ... (the MA weights summed).
  // (1 - B)(1 - B^3) w = e: psi_j = floor(j / 3) + 1 (the ways to write j as a + 3b).
  // A lag at or past N changes nothing; a lag of 0 is skipped.
  struct Case {
    std::vector<double> psi;
    std::vector<int32_t> lags;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {{1, -0.4, 0, 0, 0}, {1}, {1, 0.6, 0.6, 0.6, 0.6}},
      {{1, 0, 0, 0, 0, 0, 0, 0}, {1, 3}, {1, 1, 1, 2, 2, 2, 3, 3}},
      {{1, 0.5, 0.25}, {0, 3}, {1, 0.5, 0.25}},
  };
  for (Case c : cases) {
    armIntegratePsiWeights(c.lags.data(), static_cast<int32_t>(c.lags.size()), c.psi.data(),
                           static_cast<int32_t>(c.psi.size()));
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_NEAR(c.expected[j], c.psi[j], 1e-15) << j;
  }
}

TEST(ArimaForecast, Ar1AgreesWithClosedFormsForEveryMethod) {
  // w_t = 0.6 w_(t-1) + e, mean 5, sigma^2 = 2: prediction 5 + 0.6 (y_(t-1) - 5), forecast
  // 5 + 0.6^h (y_T - 5) with variance 2 (1 - 0.36^h) / (1 - 0.36). The first position has
  // the conditional ratio 1 (CLS) or the stationary 1 / (1 - 0.36) (ULS, ML).
  const std::vector<double> y{5.5, 4.2, 6.3, 6.1, 5.0, 4.4, 3.9, 5.2, 6.6, 5.8};
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Model m(5, 2);
    m.addAr({1}, {0.6});
    Series s(y);
    Forecast f;
    run(f, m, s, 4, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    EXPECT_EQ(0, f.r->firstPosition);
    EXPECT_EQ(10, f.r->dataEnd);
    EXPECT_EQ(4, f.r->lead);
    expectNear(5.0, f.r->predicted[0]);
    expectNear(std::sqrt(method == 0 ? 2.0 : 2.0 / 0.64), f.r->standardError[0]);
    for (int i = 1; i < 10; ++i) {
      expectNear(5 + 0.6 * (y[i - 1] - 5), f.r->predicted[i]);
      expectNear(std::sqrt(2.0), f.r->standardError[i]);
      expectNear(y[i] - f.r->predicted[i], f.r->error[i]);
      EXPECT_EQ(y[i], f.r->actual[i]);
    }
    for (int h = 1; h <= 4; ++h) {
      const double p = 5 + std::pow(0.6, h) * (y[9] - 5);
      const double se = std::sqrt(2 * (1 - std::pow(0.36, h)) / 0.64);
      expectNear(p, f.r->predicted[9 + h]);
      expectNear(se, f.r->standardError[9 + h]);
      expectNear(p - kZ975 * se, f.r->lower[9 + h]);
      expectNear(p + kZ975 * se, f.r->upper[9 + h]);
      EXPECT_TRUE(rtIsMissing(f.r->error[9 + h]));
      EXPECT_EQ(0.0, f.r->actual[9 + h]);
    }
  }
}

TEST(ArimaForecast, Ma1ConditionalAndExact) {
  // y = 1 + e_t - 0.5 e_(t-1), sigma^2 = 1. python3: CLS residuals e_t = (y_t - 1) + 0.5 e_(t-1)
  // from e_(-1) = 0, prediction 1 - 0.5 e_(t-1); exact predictions by the innovations algorithm
  // (Brockwell-Davis 5.2.7) with gamma_0 = 1.25, gamma_1 = -0.5. Lead standard errors from the
  // psi weights: 1, then sqrt(1.25).
  const std::vector<double> y{1.5, 0.2, 2.1, 1.7, 0.4, 1.1, 2.3, 0.8};
  const std::vector<double> cls{1.0,     0.75,     1.275,     0.5874999999999999,
                                0.44375, 1.021875, 0.9609375, 0.3304687500000001};
  const std::vector<double> exact{1.0,
                                  0.8,
                                  1.2857142857142858,
                                  0.5976470588235294,
                                  0.4504398826979472,
                                  1.0252014652014652,
                                  0.9626075810291155,
                                  0.33133440146486615};
  const double clsLead = 0.765234375, exactLead = 0.7656698824687289;
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(1, 1);
    m.addMa({1}, {0.5});
    Series s(y);
    Forecast f;
    run(f, m, s, 3, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    const std::vector<double>& want = method == 0 ? cls : exact;
    for (int i = 0; i < 8; ++i) expectNear(want[i], f.r->predicted[i], 1e-12);
    // The exact filter turns steady once F is within 1e-5 of 1, which moves the last gain.
    expectNear(method == 0 ? clsLead : exactLead, f.r->predicted[8], 1e-6);
    expectNear(1.0, f.r->predicted[9]);
    expectNear(1.0, f.r->predicted[10]);
    expectNear(1.0, f.r->standardError[8]);
    expectNear(std::sqrt(1.25), f.r->standardError[9]);
    expectNear(std::sqrt(1.25), f.r->standardError[10]);
  }
}

TEST(ArimaForecast, RandomWalkWithAndWithoutDrift) {
  // (1 - B) y = c + e, sigma^2 = 4: prediction y_(t-1) + c, forecast y_T + h c, variance 4h
  // (psi weights of the integrated model all 1). Nothing is predicted at position 0.
  const std::vector<double> y{3, 5, 4, 8, 6};
  for (double drift : {M, 0.5}) {
    for (int32_t method : {0, 1, 2}) {
      SCOPED_TRACE(method);
      Model m(drift, 4, {1});
      Series s(y);
      Forecast f;
      run(f, m, s, 3, method);
      ASSERT_EQ(kArmStatusOk, f.status);
      const double c = rtIsMissing(drift) ? 0.0 : drift;
      EXPECT_EQ(1, f.r->firstPosition);
      ASSERT_EQ(8, f.total());
      for (double* series :
           {f.r->predicted, f.r->standardError, f.r->lower, f.r->upper, f.r->error}) {
        EXPECT_TRUE(rtIsMissing(series[0]));
      }
      for (int i = 1; i < 5; ++i) {
        expectNear(y[i - 1] + c, f.r->predicted[i]);
        expectNear(2.0, f.r->standardError[i]);
      }
      for (int h = 1; h <= 3; ++h) {
        expectNear(6 + h * c, f.r->predicted[4 + h]);
        expectNear(2 * std::sqrt(h), f.r->standardError[4 + h]);
      }
    }
  }
}

TEST(ArimaForecast, AirlineModelOnLogPassengers) {
  // (1 - B)(1 - B^12) log y = (1 - 0.4B)(1 - 0.6B^12) e, sigma^2 = 0.0014, 144 months.
  // python3, CLS: residuals e_i = z_i + 0.4 e_(i-1) + 0.6 e_(i-12) - 0.24 e_(i-13) from zero
  // pre-sample values, forecasts of z with future e = 0, integrated by
  // y_j = z_j + y_(j-1) + y_(j-12) - y_(j-13). ML: the innovations algorithm for the MA(13) z
  // (Brockwell-Davis 5.2.7), same integration. Variance ratios: cumulated squares of the psi
  // weights of the integrated model (1, 1.36, ..., 4.96 at lead 12).
  const std::vector<double> ly = airline(true);
  ASSERT_EQ(144u, ly.size());
  struct Case {
    int32_t method;
    double at13, at143, lead1, lead2, lead12, tol;
  };
  const Case cases[] = {
      {0, 4.797117881533821, 6.084223934308228, 6.109879161252825, 6.055151246104699,
       6.169261804864734, 1e-12},
      // Exact filter: the steady-state switch (F within 1e-5 of 1) bounds the agreement.
      {1, M, 6.084288177697058, 6.11002458086424, 6.055286842052772, 6.169527965231019, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Model m(M, 0.0014, {1, 12});
    m.addMa({1}, {0.4});
    m.addMa({12}, {0.6});
    Series s(ly);
    Forecast f;
    run(f, m, s, 12, c.method);
    ASSERT_EQ(kArmStatusOk, f.status);
    EXPECT_EQ(13, f.r->firstPosition);
    ASSERT_EQ(156, f.total());
    if (c.method == 0) expectNear(c.at13, f.r->predicted[13], c.tol);
    if (c.method == 1) expectNear(4.934894368721268, f.r->predicted[14], 1e-9);
    expectNear(c.at143, f.r->predicted[143], c.tol);
    expectNear(c.lead1, f.r->predicted[144], c.tol);
    expectNear(c.lead2, f.r->predicted[145], c.tol);
    expectNear(c.lead12, f.r->predicted[155], c.tol);
    expectNear(std::sqrt(0.0014), f.r->standardError[144]);
    expectNear(std::sqrt(0.0014 * 1.36), f.r->standardError[145]);
    expectNear(std::sqrt(0.0014 * 4.96), f.r->standardError[155]);
  }
}

TEST(ArimaForecast, AirlineBackTransformedFromLogs) {
  // The same CLS airline model on the passenger counts with the LOG transform. python3 with
  // s = sqrt(0.0014 r), r = 1 and 4.96 at leads 1 and 12, z the log forecast above:
  // median exp(z), its root mean square error exp(z) sqrt(e^(2s^2) - 2 e^(s^2/2) + 1), mean
  // exp(z + s^2/2) and its deviation mean sqrt(e^(s^2) - 1); limits exp(z -+ 1.96 s).
  struct Case {
    int32_t option;
    double value1, error1, value12, error12;
  };
  const Case cases[] = {
      {kArmInverseMedian, 450.2843000892666, 16.868743383293683, 477.8332416894094,
       40.0606040621781},
      {kArmInverseMean, 450.5996094447284, 16.865796255789117, 479.4951621289309,
       40.02611670246473},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Model m(M, 0.0014, {1, 12});
    m.dependent.transform = {kArmTransformLog, M, c.option};
    m.addMa({1}, {0.4});
    m.addMa({12}, {0.6});
    Series s(airline(false));
    Forecast f;
    run(f, m, s, 12, 0);
    ASSERT_EQ(kArmStatusOk, f.status);
    expectNear(c.value1, f.r->predicted[144], 1e-10);
    expectNear(c.error1, f.r->standardError[144], 1e-9);
    expectNear(c.value12, f.r->predicted[155], 1e-10);
    expectNear(c.error12, f.r->standardError[155], 1e-9);
    expectNear(418.4443993220321, f.r->lower[144], 1e-10);
    expectNear(484.54693439651237, f.r->upper[144], 1e-10);
    expectNear(405.8309523913709, f.r->lower[155], 1e-10);
    expectNear(562.610134880053, f.r->upper[155], 1e-10);
    EXPECT_EQ(s.dependent[143], f.r->actual[143]);  // untransformed
    expectNear(s.dependent[100] - f.r->predicted[100], f.r->error[100]);
  }
}

TEST(ArimaForecast, TransferFunctionInputForEveryMethod) {
  // White noise around 1 + (2 - 0.5B)/(1 - 0.4B) x, sigma^2 = 1. The input runs two positions
  // past the dependent series, so those are forecast. python3: u_j = 2 x_j - 0.5 x_(j-1),
  // v_j = u_j + 0.4 v_(j-1) with the level x_0 = 2 before the start (v_(-1) = 2 (1.5) / 0.6 = 5);
  // predictions 1 + v_j from position 1 on (the filter's order).
  const std::vector<double> want{
      6.0, 8.0, 4.300000000000001, 9.82, 6.5280000000000005, 12.2112, 8.984480000000001, 4.693792};
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Model m(1, 1);
    m.addInput({.scale = 2, .num = {m.factor({1}, {0.5})}, .den = {m.factor({1}, {0.4})}});
    Series s({6.4, 7.5, 5.1, 9.0, 7.2, 11.8, M, M}, {{2, 3, 1, 4, 2, 5, 3, 1}});
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    EXPECT_EQ(1, f.r->firstPosition);
    EXPECT_EQ(6, f.r->dataEnd);
    ASSERT_EQ(2, f.r->lead);
    EXPECT_TRUE(rtIsMissing(f.r->predicted[0]));
    for (int i = 1; i < 8; ++i) {
      expectNear(want[i], f.r->predicted[i]);
      expectNear(1.0, f.r->standardError[i]);
    }
  }
}

TEST(ArimaForecast, RegressionInputWithMissingValue) {
  // White noise around 2 + 0.5 x; x is missing at position 3, so nothing is predicted there.
  const std::vector<double> x{4, 2, 6, M, 8, 0, 2, 10};
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(2, 1);
    m.addInput({.scale = 0.5});
    Series s({4.1, 2.8, 5.2, 4.0, 6.3, 1.7, M, M}, {x});
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(8, f.total());
    for (int i = 0; i < 8; ++i) {
      if (i == 3) {
        EXPECT_TRUE(rtIsMissing(f.r->predicted[3]));
        EXPECT_TRUE(rtIsMissing(f.r->standardError[3]));
        EXPECT_TRUE(rtIsMissing(f.r->error[3]));
        EXPECT_TRUE(rtIsMissing(f.r->lower[3]));
      } else {
        expectNear(2 + 0.5 * x[i], f.r->predicted[i]);
        expectNear(1.0, f.r->standardError[i]);
      }
    }
  }
}

TEST(ArimaForecast, LeadsAfterARunOfMissingNoiseValues) {
  // AR(1) about 2 + 0.5 x with phi 0.6 and sigma^2 1; x is missing at the last two data
  // positions, so the noise is known last at position 3 (w_3 = 4 - 2 - 0.5 * 2 = 1). The leads
  // are then 3- and 4-step predictions: w = 0.6^3 and 0.6^4, ratios 1 + 0.36 + 0.1296 and
  // that + 0.6^6, for the conditional recursion and the exact filter alike.
  const std::vector<double> x{1, 2, 0, 2, M, M, 2, 6};
  const double pred[] = {2 + 1 + 0.216, 2 + 3 + 0.1296};
  const double ratio[] = {1.4896, 1.4896 + 0.046656};
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(2, 1);
    m.addAr({1}, {0.6});
    m.addInput({.scale = 0.5});
    Series s({2.5, 3.1, 1.4, 4.0, 3.3, 2.9, M, M}, {x});
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(6, f.r->dataEnd);
    ASSERT_EQ(8, f.total());
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(j);
      expectNear(pred[j], f.r->predicted[6 + j]);
      expectNear(std::sqrt(ratio[j]), f.r->standardError[6 + j]);
    }
  }
}

TEST(ArimaForecast, Ar1WithEmbeddedGap) {
  // Mean 5, phi 0.6, sigma^2 1, y_2 missing. The gap is predicted by 5 + 0.6 (y_1 - 5) = 4.52
  // with ratio 1, the next position by 5 + 0.36 (y_1 - 5) = 4.712 with ratio 1 + 0.36; leads
  // 5 + 0.6^h (y_5 - 5) with ratios 1, 1.36. The exact filter starts from 1 / (1 - 0.36).
  const std::vector<double> y{5.5, 4.2, M, 6.1, 5.0, 4.4};
  const double pred[] = {5.0, 5.3, 4.52, 4.712, 5.66, 5.0, 4.64, 4.784};
  const double ratio[] = {1, 1, 1, 1.36, 1, 1, 1, 1.36};
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(5, 1);
    m.addAr({1}, {0.6});
    Series s(y);
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(8, f.total());
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      expectNear(pred[i], f.r->predicted[i]);
      const double r = i == 0 && method != 0 ? 1 / 0.64 : ratio[i];
      expectNear(std::sqrt(r), f.r->standardError[i]);
    }
    EXPECT_TRUE(rtIsMissing(f.r->error[2]));
  }
}

TEST(ArimaForecast, RandomWalkWithGapIntegratesPredictions) {
  // (1 - B) y = e, sigma^2 1, y_2 missing: y_2 is predicted by y_1 = 5 (variance 1), y_3 by
  // y_1 too with variance 2 (two steps), y_4 and y_5 by their predecessors; leads y_5 = 7 with
  // variances 1 and 2.
  const double pred[] = {M, 3, 5, 5, 8, 6, 7, 7};
  const double variance[] = {M, 1, 1, 2, 1, 1, 1, 2};
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(M, 1, {1});
    Series s({3, 5, M, 8, 6, 7});
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(8, f.total());
    EXPECT_TRUE(rtIsMissing(f.r->predicted[0]));
    for (int i = 1; i < 8; ++i) {
      SCOPED_TRACE(i);
      expectNear(pred[i], f.r->predicted[i]);
      expectNear(std::sqrt(variance[i]), f.r->standardError[i]);
    }
  }
}

TEST(ArimaForecast, LeadsIntegrateOverValuesPastTheUsableEnd) {
  // (1 - B^2) y = e with y_3 missing: the differences at 3 and 5 are lost, so the fit ends at
  // position 5 although y_5 = 6 is known. Position 5 is predicted by its two-step prediction
  // y_1 = 2 (through the prediction of y_3), the leads at 6 and 7 by the known y_4 = 5 and
  // y_5 = 6, not by predictions of them.
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(M, 1, {2});
    Series s({1, 2, 4, M, 5, 6});
    Forecast f;
    run(f, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(6, f.r->dataEnd);
    ASSERT_EQ(8, f.total());
    expectNear(2, f.r->predicted[3]);
    expectNear(4, f.r->predicted[4]);
    expectNear(2, f.r->predicted[5]);
    expectNear(5, f.r->predicted[6]);
    expectNear(6, f.r->predicted[7]);
  }
}

TEST(ArimaForecast, LeadsThatCannotBeTransformedBackAreCounted) {
  // A random walk of logs at 0 with sigma^2 = 1: the log forecast is 0 with variance h, so the
  // log-normal mean is e^(h/2) and its deviation e^(h/2) sqrt(e^h - 1). The inverse keeps no
  // value above B = 1.3407807929943e154 divided by the positions of the result (5 + lead), and
  // the median's error not once the deviation exceeds B. mpmath: e^(h/2) > B / 805 first at
  // h = 697 (2 ln(B / 805) = 696.401); e^(h/2) sqrt(e^h - 1) > B first at h = 355.
  struct Case {
    int32_t code, option, lead, reached;
  };
  const Case cases[] = {
      {kArmTransformLog, kArmInverseMean, 800, 696},
      {kArmTransformLog, kArmInverseMedian, 800, 354},
      {kArmTransformLog, kArmInverseMean, 300, 300},  // nothing lost
      {kArmTransformNone, kArmInverseNone, 800, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option * 10000 + c.lead);
    Model m(M, 1.0, {1});
    m.dependent.transform = {c.code, M, c.option};
    Series s({1, 1, 1, 1, 1});
    Forecast f;
    run(f, m, s, c.lead, 1);
    ASSERT_EQ(kArmStatusOk, f.status);
    ASSERT_EQ(c.lead, f.r->lead);
    EXPECT_EQ(c.reached, f.r->transformedLead);
    if (c.reached == c.lead) continue;
    const int32_t last = 4 + c.reached, lost = last + 1;  // positions of the two leads
    EXPECT_FALSE(rtIsMissing(f.r->predicted[last]) || rtIsMissing(f.r->standardError[last]));
    EXPECT_TRUE(rtIsMissing(f.r->predicted[lost]) || rtIsMissing(f.r->standardError[lost]));
  }
}

TEST(ArimaForecast, TrailingMissingValuesAreForecastOnlyWithALead) {
  // White noise around 1: two trailing missing values; lead 3 forecasts five positions, lead 0
  // ends the result at the last present value.
  for (int32_t lead : {0, 3}) {
    SCOPED_TRACE(lead);
    Model m(1, 1);
    Series s({1.2, 0.7, 1.9, 0.4, 1.1, 1.3, M, M});
    Forecast f;
    run(f, m, s, lead, 1);
    ASSERT_EQ(kArmStatusOk, f.status);
    EXPECT_EQ(6, f.r->dataEnd);
    ASSERT_EQ(lead == 0 ? 0 : 5, f.r->lead);
    for (int k = 6; k < f.total(); ++k) {
      expectNear(1.0, f.r->predicted[k]);
      expectNear(1.0, f.r->standardError[k]);
    }
  }
}

TEST(ArimaForecast, ConfidenceAlphaIsDefaultedAndClamped) {
  // python3 NormalDist().inv_cdf: 1 - 1e-6/2 -> 4.891638475714779, 1 - 0.999999/2 ->
  // 1.2533141372127222e-06.
  struct Case {
    double alpha, q;
  };
  const Case cases[] = {{0.05, kZ975},
                        {0.0, kZ975},
                        {1.0, kZ975},
                        {1e-7, 4.891638475714779},
                        {0.9999995, 1.2533141372127222e-06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    Model m(1, 4);
    Series s({1.2, 0.7, 1.9});
    Forecast f;
    run(f, m, s, 1, 0, c.alpha);
    ASSERT_EQ(kArmStatusOk, f.status);
    EXPECT_EQ(c.alpha, f.r->alpha);
    expectNear(1 + 2 * c.q, f.r->upper[3], 1e-9);
    expectNear(1 - 2 * c.q, f.r->lower[3], 1e-9);
  }
}

TEST(ArimaForecast, FailedExactRecursionPredictsNothing) {
  // AR(1) with phi = 1.5 has no stationary variance: the exact filter cannot start, so every
  // prediction and standard error is missing instead of a made-up value.
  Model m(0, 1);
  m.addAr({1}, {1.5});
  Series s({0.3, 0.5, 1.1, 1.4});
  Forecast f;
  run(f, m, s, 2, 1);
  ASSERT_EQ(kArmStatusOk, f.status);
  for (int k = 0; k < f.total(); ++k) {
    EXPECT_TRUE(rtIsMissing(f.r->predicted[k]));
    EXPECT_TRUE(rtIsMissing(f.r->standardError[k]));
  }
}

TEST(ArimaForecast, FailureStatuses) {
  {  // Nothing usable.
    Model m(1, 1);
    Series s({M, M, M});
    Forecast f;
    run(f, m, s, 1, 0);
    EXPECT_EQ(kArmStatusTooFewObservations, f.status);
  }
  {  // The model names an input the series does not have: the transform step refuses.
    Model m(1, 1);
    m.addInput({.scale = 1});
    Series s({1, 2, 3});
    Forecast f;
    run(f, m, s, 1, 0);
    EXPECT_EQ(kArmStatusTransformFailed, f.status);
  }
  {  // An input whose first value is beyond the magnitude limit is missing there: 2504, even
     // though the dependent series is complete.
    Model m(1, 1);
    m.addInput({.scale = 1});
    Series s({1, 2, 3, 4}, {{1e160, 1, 2, 3}});
    Forecast f;
    run(f, m, s, 0, 0);
    EXPECT_EQ(kArmStatusInputFilterFailed, f.status);
  }
  {  // Every refused allocation is reported as out of memory.
    Model m(1, 2, {1});
    m.addAr({1}, {0.5});
    Series s({1, 2, 4, 3, 5});
    Forecast full;
    run(full, m, s, 2, 1);
    ASSERT_EQ(kArmStatusOk, full.status);
    const int64_t requests = full.pool.allocations();
    for (int64_t k = 1; k <= requests; ++k) {
      Forecast f;
      f.pool.failFrom(k);
      run(f, m, s, 2, 1);
      EXPECT_EQ(kArmStatusNoMemory, f.status) << k;
    }
  }
}

}  // namespace

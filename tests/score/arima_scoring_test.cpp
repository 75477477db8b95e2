// ARIMA(X) scoring: small cases against closed forms worked by hand, forecasts from score
// documents written from the engine's score state against the engine's own forecasts (with a
// transfer-function input given new future values, under CLS, ML and ULS, with LOG and the mean
// and median inverse), and the airline model against R.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/arima_test_models.h"
#include "engines/arima/series_input.h"
#include "engines/arima/stored_state_forecast.h"
#include "runtime/missing.h"
#include "score/score_evaluator.h"
#include "score_documents.h"
#include "score_fixture.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;
using arima_test::Model;
using arima_test::Series;

class ArimaScoringTest : public ScoreTest {
 protected:
  int32_t run(const ArimaScore& score, int32_t n, const std::vector<std::vector<double>>& inputs) {
    predicted_.assign(n, 0.0);
    variance_.assign(n, 0.0);
    return armForecastFromState(score, n, inputs, scratch_, predicted_.data(), variance_.data());
  }
  std::vector<double> predicted_, variance_;
};

ArimaScore ar1(double c1, double sigma2, double mu, double lastNoise) {
  ArimaScore s;
  s.hasResponse = true;
  s.response.ar = {1.0, c1};
  s.response.errorVariance = sigma2;
  s.response.mu = mu;
  s.response.noise = {lastNoise};
  s.response.predict = {lastNoise};  // residual 0
  return s;
}

TEST_F(ArimaScoringTest, ClosedFormsWorkedByHand) {
  // AR(1), c1 = -0.5 (w_t = 0.5 w_(t-1) + e_t), sigma2 = 2, mu = 10, last noise 4: noise
  // forecasts 2, 1, 0.5; psi = 1, 0.5, 0.25, so variances 2, 2(1.25), 2(1.3125).
  ASSERT_EQ(run(ar1(-0.5, 2.0, 10.0, 4.0), 3, {}), 0);
  EXPECT_EQ(predicted_, (std::vector<double>{12, 11, 10.5}));
  EXPECT_EQ(variance_, (std::vector<double>{2, 2.5, 2.625}));

  // The same noise with one difference, mu 0, last response 100, last noise 2: noise forecasts
  // 1, 0.5, so 101, 101.5; integrated psi 1, 1.5, 1.75, so factors 1, 3.25, 6.3125.
  ArimaScore d = ar1(-0.5, 1.0, 0.0, 2.0);
  d.response.differences = {1};
  d.response.response = {100.0};
  ASSERT_EQ(run(d, 3, {}), 0);
  EXPECT_DOUBLE_EQ(predicted_[0], 101.0);
  EXPECT_DOUBLE_EQ(predicted_[1], 101.5);
  EXPECT_DOUBLE_EQ(predicted_[2], 101.75);
  EXPECT_DOUBLE_EQ(variance_[1], 3.25);
  EXPECT_DOUBLE_EQ(variance_[2], 6.3125);

  // MA(1), CLS, d1 = -0.6 (w_t = e_t - 0.6 e_(t-1)), last noise 3 predicted as 1: residual 2,
  // forecast -1.2 then 0; variances 1, 1.36.
  ArimaScore ma;
  ma.hasResponse = true;
  ma.response.ma = {1.0, -0.6};
  ma.response.errorVariance = 1.0;
  ma.response.noise = {3.0};
  ma.response.predict = {1.0};
  ASSERT_EQ(run(ma, 2, {}), 0);
  EXPECT_DOUBLE_EQ(predicted_[0], -1.2);
  EXPECT_DOUBLE_EQ(predicted_[1], 0.0);
  EXPECT_DOUBLE_EQ(variance_[1], 1.36);
}

TEST_F(ArimaScoringTest, MissingFutureInputReachesEveryStepThatUsesIt) {
  // One input, no delay, numerator 2, denominator 1 - 0.5B (u_t = 2 x_t + 0.5 u_(t-1)), last
  // output 4; noise 0. Future x = 1, 1, missing, 1: u = 4, 4, missing, missing (through the
  // denominator recursion).
  ArimaScore s = ar1(0.0, 1.0, 0.0, 0.0);
  s.response.ar = {1.0};
  ArimaStoredInput in;
  in.numerator = {2.0};
  in.denominator = {1.0, -0.5};
  in.pastTF = {4.0};
  s.inputs = {in};
  ASSERT_EQ(run(s, 4, {{1.0, 1.0, M, 1.0}}), 0);
  EXPECT_DOUBLE_EQ(predicted_[0], 4.0);
  EXPECT_DOUBLE_EQ(predicted_[1], 4.0);
  EXPECT_TRUE(rtIsMissing(predicted_[2]));
  EXPECT_TRUE(rtIsMissing(predicted_[3]));
  EXPECT_TRUE(rtIsMissing(variance_[3]));

  // Under a LOG response the steps the missing input reaches are missing too, and that is no
  // failure of the inverse transform: exp(4) at the computed steps.
  s.response.transform = {kArmTransformLog, M, kArmInverseMedian};
  ASSERT_EQ(run(s, 4, {{1.0, 1.0, M, 1.0}}), 0);
  EXPECT_DOUBLE_EQ(predicted_[0], std::exp(4.0));
  EXPECT_TRUE(rtIsMissing(predicted_[2]));
  s.response.transform = {kArmTransformNone, M, 0};

  // A LOG input with a value outside its domain fails the transform.
  s.inputs[0].transform = {kArmTransformLog, M, 2};
  EXPECT_EQ(run(s, 2, {{1.0, -3.0}}), kArmStatusTransformFailed);
}

TEST_F(ArimaScoringTest, StateCovarianceRecursion) {
  // ML without the Kalman flag, AR(1) with phi 0.5 (c1 = -0.5), m = 1, P = 0.8, steady: the
  // first factor is P unchanged, then P <- 0.25 P + 1 = 1.2, 1.3.
  ArimaScore s = ar1(-0.5, 2.0, 0.0, 0.0);
  s.method = kArmStoredMl;
  s.response.noise.clear();
  s.response.predict.clear();
  s.response.order = 1;
  s.response.lastState = {4.0};
  s.response.lastStateV = {0.8};
  s.response.lastStateVSet = {1};
  s.response.steady = true;
  ASSERT_EQ(run(s, 3, {}), 0);
  EXPECT_DOUBLE_EQ(predicted_[0], 2.0);
  EXPECT_DOUBLE_EQ(variance_[0], 1.6);
  EXPECT_DOUBLE_EQ(variance_[1], 2.4);
  EXPECT_DOUBLE_EQ(variance_[2], 2.6);
}

// An input with some movement: 3 + sin(0.4 t) + 0.02 t.
std::vector<double> inputSeries(int32_t n) {
  std::vector<double> x(n);
  for (int32_t t = 0; t < n; ++t) x[t] = 3 + std::sin(0.4 * t) + 0.02 * t;
  return x;
}

struct EngineCase {
  std::string name;
  int32_t method;
  double mu;
  std::vector<int32_t> differencing;
  std::function<void(Model&)> build;
  std::vector<int32_t> gaps;
  bool storeFuture;  // the document stores the input's future values instead of binding them
};

// Score documents written from the engine's score state give the engine's own forecasts,
// standard errors and limits: the airline series fitted on its first 132 values, the last 12
// forecast from the input's new future values.
TEST_F(ArimaScoringTest, DocumentsGiveTheEnginesForecasts) {
  constexpr int32_t kEnd = 132, kLead = 12;
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const int32_t N = static_cast<int32_t>(airline.size());
  const std::vector<double> x = inputSeries(N);
  auto transfer = [](Model& m) {
    m.addAr({1}, {0.5});
    m.addMa({1}, {0.4});
    m.addInput({.scale = 0.8,
                .num = {m.factor({1}, {0.3})},
                .den = {m.factor({1}, {0.6})},
                .differencing = {1},
                .delay = 2});
  };
  auto logAirline = [](int32_t option) {
    return [option](Model& m) {
      m.dependent.transform = {kArmTransformLog, M, option};
      m.addMa({1}, {0.4});
      m.addMa({12}, {0.6});
      m.addInput({.scale = 0.05, .den = {m.factor({1}, {0.5})}});
    };
  };
  const std::vector<EngineCase> cases = {
      {"cls_transfer", 0, 0.01, {1}, transfer, {}, false},
      {"ml_transfer", 1, 0.01, {1}, transfer, {}, true},
      {"uls_gap_state_covariance", 2, M, {1, 3}, transfer, {kEnd - 3}, false},
      {"ml_log_median", 1, M, {1, 12}, logAirline(kArmInverseMedian), {}, false},
      {"ml_log_mean", 1, M, {1, 12}, logAirline(kArmInverseMean), {}, false},
      {"cls_log_mean_gap", 0, M, {1, 12}, logAirline(kArmInverseMean), {kEnd - 5}, true},
  };
  for (const EngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(c.mu, 0.5, c.differencing);
    c.build(m);
    std::vector<double> y = airline;
    for (int32_t g : c.gaps) y[g] = M;
    std::fill(y.begin() + kEnd, y.end(), M);
    Series series(y, {x});
    test_support::TrackingPool pool;
    ArimaForecastResult* forecast = nullptr;
    ASSERT_EQ(kArmStatusOk, armForecastModel(m.view(), &series.record, FitSpan{0, N, 1, {0, 0}},
                                             c.method, 0.05, pool.pool(), pool.pool(), &forecast));
    ASSERT_EQ(kEnd, forecast->dataEnd);
    ArimaScoreState* state = nullptr;
    ASSERT_EQ(kArmStatusOk, armScoreState(m.view(), &series.record, FitSpan{0, kEnd, 0, {0, 0}},
                                          c.method, pool.pool(), pool.pool(), &state));
    const std::vector<double> future(x.begin() + kEnd, x.end());
    score_test::FutureInputs inputs{{"price"}, {c.storeFuture ? future : std::vector<double>{}}};
    const std::u16string text = score_test::utf16(score_test::arimaxText(*state, kLead, inputs));

    ScoreEvaluator evaluator(&support_, scratch_);
    ASSERT_EQ(evaluator.load(text), 0);
    ASSERT_EQ(evaluator.setLead(kLead), 0);
    // The input is a symbol either way; stored values fill it until the caller binds others.
    ASSERT_EQ(evaluator.symbols().size(), 1u);
    if (!c.storeFuture) {
      ASSERT_EQ(evaluator.bindInput(u"PRICE", kLead, future.data()), 0);
    } else {
      EXPECT_EQ(evaluator.symbols()[0].values, future);
    }
    ASSERT_EQ(evaluator.compute(kScorePredicted | kScoreStandardError | kScoreUpper | kScoreLower),
              0);
    const auto p = evaluator.output(kScorePredicted), se = evaluator.output(kScoreStandardError);
    const auto up = evaluator.output(kScoreUpper), low = evaluator.output(kScoreLower);
    ASSERT_EQ(p.size(), static_cast<size_t>(kLead));
    for (int32_t k = 0; k < kLead; ++k) {
      const int32_t t = kEnd + k;
      EXPECT_NEAR(p[k], forecast->predicted[t], 1e-8 * std::fabs(forecast->predicted[t])) << k;
      EXPECT_NEAR(se[k], forecast->standardError[t], 1e-8 * forecast->standardError[t]) << k;
      EXPECT_NEAR(up[k], forecast->upper[t], 1e-8 * std::fabs(forecast->upper[t])) << k;
      EXPECT_NEAR(low[k], forecast->lower[t], 1e-8 * std::fabs(forecast->lower[t])) << k;
    }
  }
}

// The airline model on the logged series with R's maximum-likelihood estimates, scored from the
// engine's score state, against R:
//   fit <- arima(log(AirPassengers), order = c(0,1,1),
//                seasonal = list(order = c(0,1,1), period = 12), method = "ML")
//   predict(fit, n.ahead = 12)
// The predictions agree closely. R's standard errors carry the finite-sample uncertainty of
// the initial state, which the psi-weight variances of a complete series leave out: they
// agree to about 1e-3 relative.
TEST_F(ArimaScoringTest, AirlineModelAgainstR) {
  const double theta = 0.40182678240844827, seasonal = 0.55694663827651802;
  const double sigma2 = 0.0013480344725123146;
  const std::vector<double> rPred = {6.1101857109526074, 6.0537752994215026, 6.1717150273040309,
                                     6.1993004052916030, 6.2325559127853278, 6.3687786626588201,
                                     6.5072936886137116, 6.5029063583922291, 6.3246982575718480,
                                     6.2090079780080343, 6.0634874386133939, 6.1680249131048903};
  const std::vector<double> rSe = {
      0.036715617743671290, 0.042782925100858828, 0.048090755598879160, 0.052868354125653973,
      0.057248624104329758, 0.061316776299157091, 0.065131322338806419, 0.068734498204908789,
      0.072157974870128247, 0.075426225089379378, 0.078558624765887222, 0.081570825783375697};
  const std::vector<double> y = test_support::exampleSeries("airline.csv", true);
  const int32_t N = static_cast<int32_t>(y.size());
  Model m(M, sigma2, {1, 12});
  m.addMa({1}, {theta});
  m.addMa({12}, {seasonal});
  Series series(y);
  test_support::TrackingPool pool;
  ArimaScoreState* state = nullptr;
  ASSERT_EQ(kArmStatusOk, armScoreState(m.view(), &series.record, FitSpan{0, N, 0, {0, 0}}, 1,
                                        pool.pool(), pool.pool(), &state));
  const std::u16string text = score_test::utf16(score_test::arimaxText(*state, 12, {}));
  ScoreEvaluator evaluator(&support_, scratch_);
  ASSERT_EQ(evaluator.load(text), 0);
  ASSERT_EQ(evaluator.compute(kScorePredicted | kScoreStandardError), 0);
  const auto p = evaluator.output(kScorePredicted), se = evaluator.output(kScoreStandardError);
  ASSERT_EQ(p.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(p[k], rPred[k], 1e-6) << k;
    EXPECT_NEAR(se[k], rSe[k], 1e-3 * rSe[k]) << k;
  }
}

}  // namespace

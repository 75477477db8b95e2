// The ARIMA score state: forecasts made from the state alone (score_forecast.h, and the
// engine's own kernel for stored states) equal the engine's forecasts for transfer-function
// models under CLS, ULS and ML, with a gap, a transform and a numerator of two factors; the
// stored operators, end values and Kalman state of small models against hand computations; and
// the failure statuses.
#include "engines/arima/score_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "arima_test_models.h"
#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/stored_state_forecast.h"
#include "runtime/missing.h"
#include "score_forecast.h"
#include "series_input.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;
using arima_test::Model;
using arima_test::Series;

// An input with some movement: 3 + sin(0.4 t) + 0.02 t.
std::vector<double> inputSeries(int32_t n) {
  std::vector<double> x(n);
  for (int32_t t = 0; t < n; ++t) x[t] = 3 + std::sin(0.4 * t) + 0.02 * t;
  return x;
}

// ARMA(1,1) noise and an input with delay 2, one difference and (0.8 - 0.3B) / (1 - 0.6B).
void transferModel(Model& m) {
  m.addAr({1}, {0.5});
  m.addMa({1}, {0.4});
  m.addInput({.scale = 0.8,
              .num = {m.factor({1}, {0.3})},
              .den = {m.factor({1}, {0.6})},
              .differencing = {1},
              .delay = 2});
}

// An input with one difference, the delay and two numerator factors: the transfer filter
// applies (1.5 - 0.3B)(1 + 0.2B^2) / (1 - 0.6B).
void addTwoFactorInput(Model& m, int32_t delay) {
  m.addInput({.scale = 1.5,
              .num = {m.factor({1}, {0.3}), m.factor({2}, {-0.2})},
              .den = {m.factor({1}, {0.6})},
              .differencing = {1},
              .delay = delay});
}

struct ScoreRun {
  test_support::TrackingPool pool;
  ArimaScoreState* state = nullptr;
  int32_t status = -1;
  const ResponseState& response() const { return *state->response; }
};

void score(ScoreRun& out, Model& m, Series& s, int32_t method, int32_t end = -1) {
  const FitSpan span{0, end < 0 ? s.record.length : end, 0, {0, 0}};
  out.status = armScoreState(m.view(), &s.record, span, method, out.pool.pool(), out.pool.pool(),
                             &out.state);
}

void expectValues(const std::vector<double>& expected, const double* got, int32_t count,
                  double tol = 1e-13) {
  ASSERT_EQ(static_cast<int32_t>(expected.size()), count);
  for (int32_t k = 0; k < count; ++k) EXPECT_NEAR(expected[k], got[k], tol) << k;
}

template <typename T>
std::vector<T> held(const T* values, int32_t count) {
  return count > 0 ? std::vector<T>(values, values + count) : std::vector<T>{};
}

// The stored model a score document of this state would give the engine's forecast kernel:
// the same fields, copied one for one.
ArimaStoredModel storedModel(const ArimaScoreState& state) {
  const ResponseState& r = *state.response;
  ArimaStoredModel m;
  m.method = state.method;
  m.response.transform = r.transform;
  m.response.center = r.center;
  m.response.differences = held(r.differencingLags, r.differencingLagCount);
  m.response.ar = held(r.arPolynomial, r.arMaxDegree + 1);
  m.response.ma = held(r.maPolynomial, r.maMaxDegree + 1);
  m.response.errorVariance = r.errorVariance;
  m.response.mu = r.mu;
  m.response.response = held(r.response, r.numResponse);
  m.response.noise = held(r.noise, r.numNoise);
  m.response.predict = held(r.predict, r.numPredict);
  m.response.order = r.order;
  m.response.lastState = held(r.lastState, r.order);
  m.response.lastStateV = held(r.lastStateV, r.order * (r.order + 1) / 2);
  m.response.lastStateVSet.assign(m.response.lastStateV.size(), 1);
  m.response.steady = r.steady != 0;
  m.response.kalman = r.kalman != 0;
  for (int32_t j = 0; j < state.inputCount; ++j) {
    const InputState& in = state.inputs[j];
    ArimaStoredInput& to = m.inputs.emplace_back();
    to.transform = in.transform;
    to.center = in.center;
    to.backshift = in.backshift;
    to.differences = held(in.differencingLags, in.differencingLagCount);
    to.numerator = held(in.numPolynomial, in.numMaxDegree + 1);
    to.denominator = held(in.denPolynomial, in.denMaxDegree + 1);
    to.pastTF = held(in.pastTF, in.numTF);
    to.origInput = held(in.origInput, in.numInputs);
  }
  return m;
}

// The airline series (monthly, 144 values) with an input: the model is fitted on the first 132
// values, and the last 12 positions are forecast from the input's future values, once by the
// engine (the dependent missing there) and once from the score state alone.
TEST(ScoreState, ForecastsFromTheStateEqualTheEngines) {
  constexpr int32_t kEnd = 132, kLead = 12;
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const int32_t N = static_cast<int32_t>(airline.size());
  ASSERT_EQ(kEnd + kLead, N);
  const std::vector<double> x = inputSeries(N);

  auto twoFactorModel = [](Model& m) {
    m.addAr({1}, {0.5});
    m.addMa({2}, {0.3});
    addTwoFactorInput(m, 1);
  };
  // AR of degree 3, so that the forecasts read the noise at t - 3 and t - 2.
  auto seasonalArTransfer = [](Model& m) {
    transferModel(m);
    m.addAr({2}, {0.2});
  };
  auto logAirline = [](Model& m) {
    m.dependent.transform = {kArmTransformLog, M, kArmInverseMedian};
    m.addMa({1}, {0.4});
    m.addMa({12}, {0.6});
    m.addInput({.scale = 0.05, .den = {m.factor({1}, {0.5})}});
  };
  struct Case {
    std::string name;
    int32_t method;
    double mu;
    std::vector<int32_t> differencing;
    std::function<void(Model&)> build;
    std::vector<int32_t> gaps;  // dependent positions set missing
  };
  const std::vector<Case> cases = {
      {"cls_transfer", 0, 0.01, {1}, transferModel, {}},
      {"ml_transfer", 1, 0.01, {1}, transferModel, {}},
      {"cls_two_factor_numerator", 0, M, {1}, twoFactorModel, {}},
      {"ml_two_factor_numerator", 1, M, {1}, twoFactorModel, {}},
      // A gap inside the last D = 4 values the differencing reads: a predicted value in Response,
      // and the masked Kalman state or a predicted value among the last noise values.
      {"uls_gap_in_response", 2, M, {1, 3}, transferModel, {kEnd - 3}},
      {"cls_gap_in_response", 0, M, {1, 3}, seasonalArTransfer, {kEnd - 3}},
      {"ml_gap_early", 1, 0.01, {1}, transferModel, {40}},
      // The logged airline model with an input that has a denominator but no numerator factor;
      // with a gap, Response holds a prediction on the logged scale.
      {"ml_log_airline", 1, M, {1, 12}, logAirline, {}},
      {"ml_log_gap_in_response", 1, M, {1, 12}, logAirline, {kEnd - 5}},
  };
  for (const Case& c : cases) {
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
    ASSERT_GE(forecast->lead, kLead);
    ScoreRun run;
    score(run, m, series, c.method, kEnd);
    ASSERT_EQ(kArmStatusOk, run.status);
    if (c.method != 0) {
      EXPECT_EQ(c.gaps.empty() ? 1 : 0, run.response().kalman);
    }

    const std::vector<double> future(x.begin() + kEnd, x.end());
    const std::vector<double> scored = arima_test::scoreForecasts(*run.state, {future}, kLead);
    for (int32_t k = 0; k < kLead; ++k) {
      double engine = forecast->predicted[kEnd + k];
      if (m.dependent.transform.code == kArmTransformLog) engine = std::log(engine);
      EXPECT_NEAR(engine, scored[k], 1e-9 * std::fabs(engine)) << "lead " << k + 1;
    }

    // The engine's own kernel for stored states continues the same recursions: forecasts and
    // standard errors on the response's scale agree with the engine's forecast from the data.
    std::vector<double> predicted(kLead), variance(kLead);
    ASSERT_EQ(kArmStatusOk, armForecastFromState(storedModel(*run.state), kLead, {future},
                                                 pool.pool(), predicted.data(), variance.data()));
    for (int32_t k = 0; k < kLead; ++k) {
      const double engine = forecast->predicted[kEnd + k];
      const double se = forecast->standardError[kEnd + k];
      EXPECT_NEAR(engine, predicted[k], 1e-9 * std::fabs(engine)) << "lead " << k + 1;
      EXPECT_NEAR(se, std::sqrt(variance[k]), 1e-9 * se) << "lead " << k + 1;
    }
  }
}

TEST(ScoreState, OperatorsAndDescriptions) {
  // AR (1 - 0.5B)(1 - 0.2B^4) = 1 - 0.5B - 0.2B^4 + 0.1B^5; MA 1 - 0.3B^2; the input's
  // numerator (1.5 - 0.3B)(1 + 0.2B^2) = 1.5 - 0.3B + 0.3B^2 - 0.06B^3 (the later factor
  // multiplied by the scale as well), denominator 1 - 0.6B.
  Model m(0.25, 2.0, {1, 12});
  m.addAr({1}, {0.5});
  m.addAr({4}, {0.2});
  m.addMa({2}, {0.3});
  addTwoFactorInput(m, 3);
  m.addInput({.scale = 0.7});
  m.addInput({.scale = 0.7, .den = {m.factor({1}, {0.5})}});
  std::vector<double> y(60), x(60, 1.0), level(60, 2.0);
  for (int t = 0; t < 60; ++t) y[t] = 10 + 0.1 * t + std::sin(t);
  const std::vector<double> x0 = inputSeries(60);
  Series s(y, {x0, x, level});
  ScoreRun run;
  score(run, m, s, 2);
  ASSERT_EQ(kArmStatusOk, run.status);
  const ResponseState& r = run.response();
  EXPECT_EQ(2, run.state->method);
  EXPECT_EQ(kArmTransformNone, r.transform.code);
  EXPECT_EQ(0.0, r.center);
  EXPECT_EQ(0.25, r.mu);
  EXPECT_EQ(2.0, r.errorVariance);
  ASSERT_EQ(2, r.differencingLagCount);
  EXPECT_EQ(1, r.differencingLags[0]);
  EXPECT_EQ(12, r.differencingLags[1]);
  EXPECT_EQ(5, r.arMaxDegree);
  expectValues({1, -0.5, 0, 0, -0.2, 0.1}, r.arPolynomial, 6);
  EXPECT_EQ(2, r.maMaxDegree);
  expectValues({1, 0, -0.3}, r.maPolynomial, 3);
  EXPECT_EQ(13, r.numResponse);  // the last 13 values, the differencing reads back to lag 13
  expectValues(std::vector<double>(y.end() - 13, y.end()), r.response, 13);
  EXPECT_EQ(5, r.order);  // max(5, 2 + 1)

  ASSERT_EQ(3, run.state->inputCount);
  const InputState& in = run.state->inputs[0];
  EXPECT_EQ(3, in.backshift);
  EXPECT_EQ(1, in.differencingLagCount);
  EXPECT_EQ(1, in.differencingLags[0]);
  EXPECT_EQ(3, in.numMaxDegree);
  expectValues({1.5, -0.3, 0.3, -0.06}, in.numPolynomial, 4, 1e-15);
  EXPECT_EQ(1, in.denMaxDegree);
  expectValues({1, -0.6}, in.denPolynomial, 2);
  EXPECT_EQ(1 + 3 + 3, in.numInputs);  // differencing + delay + numerator degree
  expectValues(std::vector<double>(x0.end() - 7, x0.end()), in.origInput, 7);
  EXPECT_EQ(1, in.numTF);
  // A plain input: numerator the scale alone, nothing kept.
  const InputState& plain = run.state->inputs[1];
  EXPECT_EQ(0, plain.numMaxDegree);
  expectValues({0.7}, plain.numPolynomial, 1);
  expectValues({1}, plain.denPolynomial, 1);
  EXPECT_EQ(0, plain.numInputs);
  EXPECT_EQ(nullptr, plain.origInput);
  EXPECT_EQ(0, plain.numTF);
  EXPECT_EQ(nullptr, plain.pastTF);
  // A constant input 2 through 1 / (1 - 0.5B) from its level stays at 4; without a numerator
  // the kept output carries the scale: 0.7 x 4.
  const InputState& lagged = run.state->inputs[2];
  EXPECT_EQ(0, lagged.numInputs);
  expectValues({0.7 * 4}, lagged.pastTF, lagged.numTF);
}

}  // namespace

TEST(ScoreState, ConditionalLeastSquaresKeepsNoiseAndPredictions) {
  // ARMA(1,1), phi 0.5, theta 0.4, mean 1: by hand pred_k = 0.5 w_(k-1) - 0.4 (w_(k-1) -
  // pred_(k-1)) from pred_0 = 0. With w = (0.5, -0.8, 1.1, 0.7, -0.1): pred = (0, 0.05, -0.06,
  // 0.086, 0.1044). With w_3 missing it takes its prediction 0.086, so pred_4 = 0.5 x 0.086.
  struct Case {
    std::vector<double> y, noise, predict;
  };
  const std::vector<Case> cases = {
      {{1.5, 0.2, 2.1, 1.7, 0.9}, {0.7, -0.1}, {0.086, 0.1044}},
      {{1.5, 0.2, 2.1, M, 0.9}, {0.086, -0.1}, {0.086, 0.043}},
  };
  for (const Case& c : cases) {
    Model m(1.0, 1.0);
    m.addAr({1}, {0.5});
    m.addMa({1}, {0.4});
    Series s(c.y);
    ScoreRun run;
    score(run, m, s, 0);
    ASSERT_EQ(kArmStatusOk, run.status);
    const ResponseState& r = run.response();
    EXPECT_EQ(0, run.state->method);
    expectValues(c.noise, r.noise, r.numNoise);
    expectValues(c.predict, r.predict, r.numPredict);
    EXPECT_EQ(0, r.order);
    EXPECT_EQ(nullptr, r.lastState);
    EXPECT_EQ(nullptr, r.lastStateV);
    EXPECT_EQ(0, r.kalman);
    EXPECT_EQ(0, r.steady);
    EXPECT_EQ(0, r.numResponse);
    EXPECT_EQ(nullptr, r.response);
  }
}

TEST(ScoreState, KalmanStateOfAnArOneNoise) {
  // AR(1), phi 0.5, mean 2. Complete: the fast recursion's state is the prediction
  // 0.5 (y_9 - 2) of the next noise value, its covariance 0. With a gap the filter's state is
  // the last noise value itself; after an early gap the variance ratio returns to 1 and the
  // covariance freezes at its predicted value 1, after a gap just before the end it is
  // downdated to 0.
  const std::vector<double> y = {2.5, 1.1, 3.0, 2.4, 1.6, 2.2, 2.9, 1.8, 2.6, 3.2};
  struct Case {
    int gap;  // -1: none
    uint8_t kalman, steady;
    double state, covariance;
  };
  const std::vector<Case> cases = {
      {-1, 1, 0, 0.5 * 1.2, 0.0},
      {2, 0, 1, 1.2, 1.0},
      {8, 0, 0, 1.2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Model m(2.0, 1.0);
    m.addAr({1}, {0.5});
    std::vector<double> values = y;
    if (c.gap >= 0) values[c.gap] = M;
    Series s(values);
    ScoreRun run;
    score(run, m, s, 1);
    ASSERT_EQ(kArmStatusOk, run.status);
    const ResponseState& r = run.response();
    EXPECT_EQ(1, r.order);
    EXPECT_EQ(c.kalman, r.kalman);
    EXPECT_EQ(c.steady, r.steady);
    EXPECT_NEAR(c.state, r.lastState[0], 1e-14);
    EXPECT_NEAR(c.covariance, r.lastStateV[0], 1e-14);
    EXPECT_EQ(0, r.numPredict);
    EXPECT_EQ(nullptr, r.predict);
  }
}

TEST(ScoreState, SmallModelsAndShortSeries) {
  {
    // ARIMA(0,1,1) of the logged series: Response is the last logged value, r = 2 and Noise
    // the last two differences of the logs.
    Model m(M, 1.0, {1});
    m.dependent.transform = {kArmTransformLog, M, kArmInverseMedian};
    m.addMa({1}, {0.4});
    Series s({112, 118, 132, 129, 121, 135});
    ScoreRun run;
    score(run, m, s, 1);
    ASSERT_EQ(kArmStatusOk, run.status);
    const ResponseState& r = run.response();
    EXPECT_EQ(kArmTransformLog, r.transform.code);
    expectValues({std::log(135.0)}, r.response, r.numResponse);
    expectValues({std::log(121.0 / 129.0), std::log(135.0 / 121.0)}, r.noise, r.numNoise);
    EXPECT_EQ(2, r.order);
  }
  {
    // No ARMA part under ML: the state (0) of order 1, from the complete series.
    Model m(1.0, 1.0);
    Series s({1.5, 0.2, 2.1, 1.7});
    ScoreRun run;
    score(run, m, s, 1);
    ASSERT_EQ(kArmStatusOk, run.status);
    const ResponseState& r = run.response();
    EXPECT_EQ(1, r.order);
    EXPECT_EQ(1, r.kalman);
    EXPECT_EQ(0.0, r.lastState[0]);
    expectValues({0.7}, r.noise, r.numNoise);
  }
  {
    // MA(3) under CLS over two values: r = 4, the leading entries stay 0; pred_1 = -0.5 w_0.
    Model m(1.0, 1.0);
    m.addMa({1, 2, 3}, {0.5, 0.2, 0.1});
    Series s({3, 5});
    ScoreRun run;
    score(run, m, s, 0);
    ASSERT_EQ(kArmStatusOk, run.status);
    expectValues({0, 0, 2, 4}, run.response().noise, run.response().numNoise);
    expectValues({0, 0, 0, -1}, run.response().predict, run.response().numPredict);
  }
}

TEST(ScoreState, FailureStatuses) {
  const std::vector<double> y = {2.5, 1.1, 3.0, 2.4, 1.6, 2.2, 2.9, 1.8, 2.6, 3.2};
  {
    Model m(2.0, 1.0);
    Series s(y);
    ScoreRun run;
    EXPECT_EQ(kArmStatusTooFewObservations,
              armScoreState(m.view(), nullptr, FitSpan{0, 10, 0, {0, 0}}, 1, run.pool.pool(),
                            run.pool.pool(), &run.state));
    score(run, m, s, 1, 0);  // an empty span
    EXPECT_EQ(kArmStatusTooFewObservations, run.status);
    EXPECT_EQ(nullptr, run.state);
  }
  {
    // The model has an input the series does not carry: its transform fails.
    Model m(2.0, 1.0);
    m.addInput({.scale = 1.0});
    Series s(y);
    ScoreRun run;
    score(run, m, s, 1);
    EXPECT_EQ(kArmStatusTransformFailed, run.status);
  }
  {
    // An input with a transfer function and a missing value: the preparation's status.
    Model m(2.0, 1.0);
    m.addInput({.scale = 1.0, .num = {m.factor({1}, {0.5})}});
    std::vector<double> x(10, 1.0);
    x[5] = M;
    Series s(y, {x});
    ScoreRun run;
    score(run, m, s, 1);
    EXPECT_EQ(kArmStatusInputMissingValues, run.status);
  }
  for (int gap : {-1, 4}) {
    // An explosive AR(1) has no stationary variance, for the fast and the masked filter.
    Model m(2.0, 1.0);
    m.addAr({1}, {1.2});
    std::vector<double> values = y;
    if (gap >= 0) values[gap] = M;
    Series s(values);
    ScoreRun run;
    score(run, m, s, 1);
    EXPECT_EQ(kArmStatusFilterFailed, run.status) << gap;
    EXPECT_EQ(nullptr, run.state);
  }
}

TEST(ScoreState, EveryAllocationFailureIsOutOfMemory) {
  // A transformed model with an input and a gap in Response runs every step, the forecast
  // driver included; each refused allocation in turn must end in 1101 with nothing handed out.
  Model m(M, 1.0, {1, 3});
  m.dependent.transform = {kArmTransformLog, M, kArmInverseMedian};
  transferModel(m);
  std::vector<double> y = test_support::exampleSeries("airline.csv");
  y.resize(60);
  y[57] = M;
  Series s(y, {inputSeries(60)});
  int32_t status = -1;
  int64_t refused = 1;
  for (; status != kArmStatusOk && refused < 500; ++refused) {
    ScoreRun run;
    run.pool.failFrom(refused);
    score(run, m, s, 2);
    status = run.status;
    if (status != kArmStatusOk) {
      ASSERT_EQ(kArmStatusNoMemory, status) << "allocation " << refused;
      EXPECT_EQ(nullptr, run.state);
    }
  }
  EXPECT_EQ(kArmStatusOk, status);
  EXPECT_GT(refused, 20);  // the forecast driver's allocations were among those refused
}

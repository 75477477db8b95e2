// ARIMA component decomposition: mean, ARMA, differencing and input parts of small models
// against hand-derived closed forms, the integrated (level) form, inverse-transformed parts,
// missing values, and the parts summing to the forecasts of the forecast driver.
#include "engines/arima/arima_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arima_test_models.h"
#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "series_input.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;
using arima_test::Model;
using arima_test::Series;

struct Decomposition {
  test_support::TrackingPool pool;
  ArimaComponents* c = nullptr;
  int32_t status = -1;
  int32_t total() const { return c->end + c->lead; }
  // mean + ARMA + differencing + inputs at k; missing when a part is.
  double sum(int32_t k) const {
    double s = c->meanSeries[k] + c->armaSeries[k] + c->differencingSeries[k];
    if (rtIsMissing(c->armaSeries[k]) || rtIsMissing(c->differencingSeries[k])) return M;
    for (int32_t i = 0; i < c->inputCount; ++i) {
      if (rtIsMissing(c->inputSeries[i][k])) return M;
      s += c->inputSeries[i][k];
    }
    return s;
  }
};

void run(Decomposition& out, Model& m, Series& s, int32_t lead, int32_t method,
         int32_t integrate = 0) {
  FitSpan span{0, s.record.length, lead, {0, 0}};
  out.status = armComponents(m.view(), &s.record, span, method, integrate, out.pool.pool(),
                             out.pool.pool(), &out.c);
}

void expectNear(double expected, double actual, double tol = 1e-12) {
  ASSERT_FALSE(rtIsMissing(actual)) << "expected " << expected;
  EXPECT_NEAR(expected, actual, tol * std::max(1.0, std::fabs(expected)));
}

TEST(ArimaComponents, Ar1WithRegressionInputHasNoDifferencingPart) {
  // y = 5 + 0.5 x + w, (1 - 0.6B) w = e. Noise N_k = y_k - 5 - 0.5 x_k; its prediction is
  // 0.6 N_(k-1) (k >= 1), 0 at k = 0 for every method (zero pre-sample / stationary mean 0);
  // forecasts 0.6^h N_9. The integrate flag changes nothing without differencing.
  const std::vector<double> y{5.5, 4.2, 6.3, 6.1, 5.0, 4.4, 3.9, 5.2, 6.6, 5.8};
  const std::vector<double> x{1, 0, 2, 1, -1, 0, 1, 3, 2, 1, 4, -2};
  for (int32_t method : {0, 1, 2}) {
    for (int32_t integrate : {0, 1}) {
      SCOPED_TRACE(testing::Message() << method << " " << integrate);
      Model m(5);
      m.addAr({1}, {0.6});
      m.addInput({.scale = 0.5});
      Series s(std::vector<double>(y.begin(), y.end()), {x});
      s.dependent.resize(12, M);
      s.record.length = 12;
      s.record.dependent = s.dependent.data();
      Decomposition r;
      run(r, m, s, 2, method, integrate);
      ASSERT_EQ(kArmStatusOk, r.status);
      EXPECT_EQ(0, r.c->first);
      EXPECT_EQ(10, r.c->end);
      ASSERT_EQ(2, r.c->lead);
      EXPECT_EQ(5.0, r.c->mean);
      ASSERT_EQ(1, r.c->inputCount);
      for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const double noisePrev = k == 0 ? 0 : k <= 10 ? y[k - 1] - 5 - 0.5 * x[k - 1] : 0;
        double arma = 0.6 * noisePrev;
        if (k == 11) arma = 0.36 * (y[9] - 5 - 0.5 * x[9]);
        expectNear(5.0, r.c->meanSeries[k]);
        expectNear(0.5 * x[k], r.c->inputSeries[0][k]);
        EXPECT_EQ(0.0, r.c->differencingSeries[k]);
        expectNear(arma, r.c->armaSeries[k], 1e-9);
      }
    }
  }
}

TEST(ArimaComponents, DifferencedAr1WithDriftAndItsLevelForm) {
  // (1 - 0.5B)((1 - B) y - 0.2) = e. z_k = y_k - y_(k-1) from first = 1, N = z - 0.2. CLS:
  // ARMA part 0 at k = 1, 0.5 N_(k-1) for k = 2 .. 6, forecasts 0.5^h N_6. The differencing
  // part is y_(k-1) through k = 7 (one past the data), then the forecast of position k - 1:
  // yhat_7 = y_6 + 0.2 + 0.5 N_6. Level form: the ARMA part cumulated from first, the mean
  // (j + 1) 0.2 at first + j and 0.2 before first, no differencing part.
  const std::vector<double> y{10, 11, 10.5, 12, 13.5, 13, 14};
  std::vector<double> N(7, 0.0);
  for (int k = 1; k < 7; ++k) N[k] = y[k] - y[k - 1] - 0.2;
  std::vector<double> arma(10, 0.0);
  for (int k = 2; k < 7; ++k) arma[k] = 0.5 * N[k - 1];
  for (int h = 1; h <= 3; ++h) arma[6 + h] = std::pow(0.5, h) * N[6];
  const double yhat7 = y[6] + 0.2 + arma[7];
  const double yhat8 = yhat7 + 0.2 + arma[8];
  const double diff[] = {0, y[0], y[1], y[2], y[3], y[4], y[5], y[6], yhat7, yhat8};

  Model m(0.2, 1.0, {1});
  m.addAr({1}, {0.5});
  Series s(y);
  Decomposition r;
  run(r, m, s, 3, 0);
  ASSERT_EQ(kArmStatusOk, r.status);
  EXPECT_EQ(1, r.c->first);
  EXPECT_EQ(7, r.c->end);
  ASSERT_EQ(3, r.c->lead);
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    expectNear(arma[k], r.c->armaSeries[k]);
    expectNear(diff[k], r.c->differencingSeries[k]);
    expectNear(0.2, r.c->meanSeries[k]);
  }
  EXPECT_EQ(0.0, r.c->armaSeries[0]);
  EXPECT_EQ(0.0, r.c->differencingSeries[0]);

  Decomposition level;
  run(level, m, s, 3, 0, 1);
  ASSERT_EQ(kArmStatusOk, level.status);
  double cumulated = 0.0;
  expectNear(0.2, level.c->meanSeries[0]);
  for (int k = 1; k < 10; ++k) {
    SCOPED_TRACE(k);
    cumulated += arma[k];
    expectNear(cumulated, level.c->armaSeries[k]);
    expectNear(k * 0.2, level.c->meanSeries[k]);
    EXPECT_EQ(0.0, level.c->differencingSeries[k]);
  }
}

TEST(ArimaComponents, InputEffectsOnTheLevel) {
  // (1 - B) y = 2 (1 - B) x1 + 0.5 x2 + e. Differenced: the effects are 2 (x1_k - x1_(k-1))
  // from position 1 and 0.5 x2_k from 0. On the level the shared (1 - B) of x1 cancels (effect
  // 2 x1_k from 0), and x2 gains 1 / (1 - B) starting from 0: 0.5 (x2_1 + ... + x2_k).
  const std::vector<double> y{3, 4, 6, 5, 8, 9};
  const std::vector<double> x1{1, 2, 4, 3, 5, 6, 8};
  const std::vector<double> x2{2, -1, 3, 1, 0, 2, 4};
  Model m(M, 1.0, {1});
  m.addInput({.scale = 2, .differencing = {1}});
  m.addInput({.scale = 0.5});
  std::vector<double> yy = y;
  yy.push_back(M);
  Series s(yy, {x1, x2});
  for (int32_t integrate : {0, 1}) {
    SCOPED_TRACE(integrate);
    Decomposition r;
    run(r, m, s, 1, 0, integrate);
    ASSERT_EQ(kArmStatusOk, r.status);
    EXPECT_EQ(6, r.c->end);
    ASSERT_EQ(1, r.c->lead);
    double level2 = 0.0;
    for (int k = 1; k < 7; ++k) {
      SCOPED_TRACE(k);
      level2 += 0.5 * x2[k];
      if (integrate == 0) {
        expectNear(2 * (x1[k] - x1[k - 1]), r.c->inputSeries[0][k]);
        expectNear(0.5 * x2[k], r.c->inputSeries[1][k]);
      } else {
        expectNear(2 * x1[k], r.c->inputSeries[0][k]);
        expectNear(level2, r.c->inputSeries[1][k]);
      }
    }
    expectNear(integrate == 0 ? 0.5 * x2[0] : 0.0, r.c->inputSeries[1][0]);
  }
}

TEST(ArimaComponents, LogModelExponentiatesEachComponent) {
  // log y = 1 + w, (1 - 0.6B) w = e, CLS. Each part is exponentiated on its own: e^1 for the
  // mean, e^(0.6 N_(k-1)) for the ARMA part, e^0 = 1 where a part is 0 (the differencing part
  // and position 0 of the ARMA part). MEDIAN and MEAN agree with zero standard errors.
  const std::vector<double> y{2.5, 3.1, 2.2, 4.0, 2.9, 2.6};
  for (int32_t option : {kArmInverseMedian, kArmInverseMean}) {
    SCOPED_TRACE(option);
    Model m(1);
    m.addAr({1}, {0.6});
    m.dependent.transform = {kArmTransformLog, M, option};
    Series s(y);
    Decomposition r;
    run(r, m, s, 1, 0);
    ASSERT_EQ(kArmStatusOk, r.status);
    ASSERT_EQ(7, r.total());
    expectNear(1.0, r.c->armaSeries[0]);
    for (int k = 0; k < 7; ++k) {
      SCOPED_TRACE(k);
      expectNear(std::exp(1.0), r.c->meanSeries[k]);
      expectNear(1.0, r.c->differencingSeries[k]);
      if (k >= 1) {
        const double arma = k < 6 ? 0.6 * (std::log(y[k - 1]) - 1) : 0.6 * (std::log(y[5]) - 1);
        expectNear(std::exp(arma), r.c->armaSeries[k]);
      }
    }
  }
}

TEST(ArimaComponents, GapInTheDependentIsPredicted) {
  // Mean 5, phi 0.6, y_2 missing: the ARMA part at the gap is the prediction 0.6 N_1, at the
  // next position 0.6 times the filled value, 0.36 N_1 (CLS and the exact filter agree after
  // the first position); leads 0.6^h N_5.
  const std::vector<double> y{5.5, 4.2, M, 6.1, 5.0, 4.4};
  const double N1 = 4.2 - 5, N5 = 4.4 - 5;
  const double want[] = {0, 0.6 * 0.5, 0.6 * N1, 0.36 * N1, 0.6 * 1.1, 0.0, 0.6 * N5, 0.36 * N5};
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(5);
    m.addAr({1}, {0.6});
    Series s(y);
    Decomposition r;
    run(r, m, s, 2, method);
    ASSERT_EQ(kArmStatusOk, r.status);
    ASSERT_EQ(8, r.total());
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      expectNear(want[k], r.c->armaSeries[k]);
    }
  }
}

TEST(ArimaComponents, MissingFirstInputValueFailsAndNextRequestRecomputes) {
  // A first usable input value beyond the magnitude bound is taken as missing: 2504 and no
  // record. The same request on a sound input succeeds.
  Model m(1);
  m.addInput({.scale = 0.5});
  Series bad({1, 2, 3, 4}, {{1e300, 1, 2, 3}});
  Decomposition r;
  run(r, m, bad, 0, 0);
  EXPECT_EQ(kArmStatusInputFilterFailed, r.status);
  EXPECT_EQ(nullptr, r.c);
  Series good({1, 2, 3, 4}, {{4, 1, 2, 3}});
  Decomposition again;
  run(again, m, good, 0, 0);
  ASSERT_EQ(kArmStatusOk, again.status);
  expectNear(2.0, again.c->inputSeries[0][0]);
}

TEST(ArimaComponents, FailuresLeaveNoRecord) {
  Model m(1);
  Series empty({M, M, M});
  Decomposition r;
  run(r, m, empty, 1, 0);
  EXPECT_EQ(kArmStatusTooFewObservations, r.status);
  EXPECT_EQ(nullptr, r.c);
  // Every allocation refused in turn gives 1101 (or a preparation status), never a record.
  Series s({1, 2, 3, 5, 4});
  Model d(0.1, 1.0, {1});
  d.addMa({1}, {0.3});
  for (int64_t n = 1; n < 40; ++n) {
    test_support::TrackingPool pool;
    pool.failFrom(n);
    ArimaComponents* c = nullptr;
    FitSpan span{0, 5, 2, {0, 0}};
    const int32_t status =
        armComponents(d.view(), &s.record, span, 1, 1, pool.pool(), pool.pool(), &c);
    if (status == kArmStatusOk) break;
    EXPECT_EQ(nullptr, c) << n;
  }
}

TEST(ArimaComponents, PartsSumToTheForecastsOfTheAirlineModel) {
  // The log airline model (1 - B)(1 - B^12) y = (1 - 0.4B)(1 - 0.6B^12) e with a
  // transfer-function input: mean + ARMA + differencing + input equals the forecast driver's
  // prediction at every fit position and lead, for CLS and ML.
  std::vector<double> ly = test_support::exampleSeries("airline.csv", true);
  ASSERT_EQ(144u, ly.size());
  std::vector<double> x(156);
  for (int i = 0; i < 156; ++i) x[i] = std::sin(0.3 * i);
  ly.resize(156, M);
  for (int32_t method : {0, 1}) {
    SCOPED_TRACE(method);
    Model m(M, 1.0, {1, 12});
    m.addMa({1}, {0.4});
    m.addMa({12}, {0.6});
    m.addInput({.scale = 0.05, .den = {m.factor({1}, {0.3})}, .differencing = {1, 12}});
    Series s(ly, {x});
    Decomposition r;
    run(r, m, s, 12, method);
    ASSERT_EQ(kArmStatusOk, r.status);
    test_support::TrackingPool pool;
    ArimaForecastResult* f = nullptr;
    FitSpan span{0, 156, 12, {0, 0}};
    ASSERT_EQ(kArmStatusOk, armForecastModel(m.view(), &s.record, span, method, 0.05, pool.pool(),
                                             pool.pool(), &f));
    ASSERT_EQ(r.c->first, f->firstPosition);
    ASSERT_EQ(r.total(), f->dataEnd + f->lead);
    for (int k = r.c->first; k < r.total(); ++k) expectNear(f->predicted[k], r.sum(k), 1e-10);
  }
}

}  // namespace

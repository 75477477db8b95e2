// The estimation's scaled coordinates: the responses' variance, the scale factor and its band,
// the conversions of values, gradients, covariances and second derivatives, and the optimizer
// callbacks that see the model's values while the optimizer moves the coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "runtime/missing.h"

namespace {

using ssm::SspScaledSearch;

TEST(SspParmScalingTest, ResponseVarianceIsTheMeanOfTheSeriesVariances) {
  // Two series interleaved: (1, 3, missing, 5) with variance 8/3 about 3, and (10, 10, 20, 20)
  // with variance 25; the mean is 83/6. A series with fewer than two values does not count.
  const double y[] = {1, 10, 3, 10, kRtMissing, 20, 5, 20};
  EXPECT_NEAR(ssm::sspResponseVariance(y, 8, 2), (8.0 / 3.0 + 25.0) / 2.0, 1e-12);
  const double one[] = {4, 7, kRtMissing, 9};
  EXPECT_NEAR(ssm::sspResponseVariance(one, 4, 2), 1.0, 1e-12);  // (7, 9) only
  EXPECT_EQ(ssm::sspResponseVariance(one, 1, 1), 0.0);
  // Far from zero the two passes keep the digits: 1e9 + (0, 1, 2) has variance 2/3.
  const double far[] = {1e9, 1e9 + 1, 1e9 + 2};
  EXPECT_NEAR(ssm::sspResponseVariance(far, 3, 1), 2.0 / 3.0, 1e-9);
}

TEST(SspParmScalingTest, ResponseScaleIsTheSmallerOfTheVarianceAndTheChangesVariance) {
  // (0, 10, 21, 30, 40): variance 200.16 about 20.2; changes (10, 11, 9, 10), variance 0.5
  // about 10.
  const double trend[] = {0, 10, 21, 30, 40};
  EXPECT_NEAR(ssm::sspResponseScale(trend, 5, 1), 0.5, 1e-12);
  EXPECT_NEAR(ssm::sspResponseVariance(trend, 5, 1), 200.16, 1e-12);
  // (1, -1, 1, -1): variance 1, changes (-2, 2, -2) of variance 32/9: the variance is kept.
  const double alternating[] = {1, -1, 1, -1};
  EXPECT_NEAR(ssm::sspResponseScale(alternating, 4, 1), 1.0, 1e-12);
  // A straight line changes by the same amount each time: its variance (5/4 about 1.5) is kept.
  const double line[] = {0, 1, 2, 3};
  EXPECT_NEAR(ssm::sspResponseScale(line, 4, 1), 1.25, 1e-12);
  // Interleaved with a second series, a missing value breaks two pairs: (0, 10, ., 30, 40, 52)
  // leaves the changes (10, 10, 12) of variance 8/9 (its variance is 363.84); the second series
  // (5, 5, 6, 6, 5, 5) has variance 2/9 and changes (0, 1, 0, -1, 0) of variance 2/5.
  const double two[] = {0, 5, 10, 5, kRtMissing, 6, 30, 6, 40, 5, 52, 5};
  EXPECT_NEAR(ssm::sspResponseScale(two, 12, 2), (8.0 / 9.0 + 2.0 / 9.0) / 2.0, 1e-12);
  // One change is not a variance: (3, 7, ., 8) keeps its variance 14/3.
  const double few[] = {3, 7, kRtMissing, 8};
  EXPECT_NEAR(ssm::sspResponseScale(few, 4, 1), 14.0 / 3.0, 1e-12);
  EXPECT_EQ(ssm::sspResponseScale(few, 1, 1), 0.0);
}

// With regression columns the spreads are those of the residuals of least-squares fits (numpy's
// lstsq on an intercept and the columns): (1, 2, 1, 11, 12, 10) with a step coded 1e6 from the
// fourth value has the residual variance 4/9 (its changes' fit, the step's pulse taking the jump,
// leaves 1.35), where without the column the changes' variance 18.16 was the scale. A column
// that is zero everywhere (a diffuse state's) or constant (an intercept) changes nothing; a
// missing regressor value leaves its value and its two changes out: 7/30 and 2/3.
TEST(SspParmScalingTest, ResponseScaleLeavesOutWhatTheRegressionExplains) {
  const double y[] = {1, 2, 1, 11, 12, 10};
  EXPECT_NEAR(ssm::sspResponseScale(y, 6, 1), 18.16, 1e-12);
  // Per value: a diffuse state's column, the step, an intercept.
  std::vector<double> rows;
  for (int t = 0; t < 6; ++t) rows.insert(rows.end(), {0.0, t >= 3 ? 1e6 : 0.0, 1.0});
  EXPECT_NEAR(ssm::sspResponseScale(y, 6, 1, rows.data(), 3), 4.0 / 9.0, 1e-12);
  // The step alone, a width of one.
  const double step[] = {0, 0, 0, 1e6, 1e6, 1e6};
  EXPECT_NEAR(ssm::sspResponseScale(y, 6, 1, step, 1), 4.0 / 9.0, 1e-12);
  // No column loads: the scale without regressors, bit for bit.
  const std::vector<double> none(6, 0.0);
  EXPECT_EQ(ssm::sspResponseScale(y, 6, 1, none.data(), 1), ssm::sspResponseScale(y, 6, 1));
  rows[3 * 4 + 1] = kRtMissing;
  EXPECT_NEAR(ssm::sspResponseScale(y, 6, 1, rows.data(), 3), 7.0 / 30.0, 1e-12);
  // A trend far from 0 (1e9 + t) is no constant: (0, 3, 4, 7, 8) less its line leaves 0.24 (its
  // changes, (3, 1, 3, 1) less their mean, 1).
  const double trendy[] = {0, 3, 4, 7, 8};
  const double time[] = {1e9, 1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4};
  EXPECT_NEAR(ssm::sspResponseScale(trendy, 5, 1, time, 1), 0.24, 1e-9);
  // A series that its step fits exactly, 3000 at 28 values and 3900 from then on, has no spread
  // of its own: the rounding of its residuals (of its mean's rounding) is no scale.
  std::vector<double> exact(100), dam(100);
  for (int t = 0; t < 100; ++t) {
    exact[static_cast<size_t>(t)] = t < 28 ? 3000.0 : 3900.0;
    dam[static_cast<size_t>(t)] = t < 28 ? 0.0 : 1.0;
  }
  EXPECT_EQ(ssm::sspResponseScale(exact.data(), 100, 1, dam.data(), 1), 0.0);
}

TEST(SspParmScalingTest, OrdinaryDataKeepTheirUnitsAndOthersAreScaledToUnitVariance) {
  struct Case {
    double variance, scale;
  } const cases[] = {{1e-3, 1.0},      {0.19, 1.0},  {28638.0, 1.0}, {1e5, 1.0},
                     {2.9e-8, 2.9e-8}, {9e-4, 9e-4}, {1.1e5, 1.1e5}, {2.9e16, 2.9e16},
                     {0.0, 1.0},       {-1.0, 1.0},  {NAN, 1.0},     {INFINITY, 1.0}};
  for (const Case& c : cases) EXPECT_EQ(ssm::sspEstimationScale(c.variance), c.scale) << c.variance;
}

// Three parameters: a variance, a factor entry and a damping, at scale 100 (units 100, 10, 1).
struct Problem {
  std::vector<double> model{1.0, 1.0, 0.9};
  std::vector<double> lower{1e-8, 2e-6, 1e-8};
  std::vector<double> upper{1.7976931348623157e308, 1.7976931348623157e308, 0.9999};
  std::vector<uint8_t> units{ssm::kSspUnitDataSquared, ssm::kSspUnitData, ssm::kSspUnitFree};
};

// Three states, two diffuse columns: column 0 loads state 0 alone, column 1 loads states 1 and 2
// together. Only state 0's P* (with no covariance beside it) moves into the new unit; a second
// group moves it from the first group's unit, and back to 1 restores the statements' value.
TEST(SspParmScalingTest, TheDiffuseStatesStartsMoveIntoTheDataUnit) {
  const double loading[] = {1, 0, 0, 1, 0, 1};
  std::vector<double> P = {1, 0, 2, 0, 0.5, 3};  // diag(1, 2, 3), P*(2,1) = 0.5
  double current = 0.0;
  ssm::sspRescaleDiffuseStarts(P.data(), loading, 3, 2, 1e-12, &current);
  EXPECT_EQ(current, 1e-12);
  EXPECT_EQ(P, (std::vector<double>{1e-12, 0, 2, 0, 0.5, 3}));
  ssm::sspRescaleDiffuseStarts(P.data(), loading, 3, 2, 1e6, &current);
  EXPECT_NEAR(P[0], 1e6, 1e-9);
  ssm::sspRescaleDiffuseStarts(P.data(), loading, 3, 2, 1.0, &current);
  EXPECT_NEAR(P[0], 1.0, 1e-15);
  EXPECT_EQ(current, 1.0);
  // A state with a covariance beside it keeps its P*.
  std::vector<double> Q = {1, 0.2, 2, 0, 0, 3};
  double unit = 1.0;
  ssm::sspRescaleDiffuseStarts(Q.data(), loading, 3, 2, 1e-6, &unit);
  EXPECT_EQ(Q, (std::vector<double>{1, 0.2, 2, 0, 0, 3}));
}

TEST(SspParmScalingTest, TheStatementsStartsAndBoundsAreTheCoordinatesOwn) {
  Problem p;
  SspScaledSearch search(3, p.model.data(), p.lower.data(), p.upper.data(), p.units.data(), 100.0,
                         SspScaledSearch::Starts::kStatements);
  ASSERT_TRUE(search.active());
  EXPECT_EQ(std::vector<double>(search.units(), search.units() + 3),
            (std::vector<double>{100.0, 10.0, 1.0}));
  // The coordinates start at the statements' values, the model at d times them; the bounds
  // are the coordinates' (the model stays above 100 1e-8).
  EXPECT_EQ(std::vector<double>(search.coordinates(), search.coordinates() + 3),
            (std::vector<double>{1.0, 1.0, 0.9}));
  EXPECT_EQ(p.model, (std::vector<double>{100.0, 10.0, 0.9}));
  EXPECT_EQ(search.lower()[0], 1e-8);
  EXPECT_EQ(search.upper()[2], 0.9999);

  // Values read from a data set are the model's.
  Problem q;
  q.model = {250.0, 5.0, 0.5};
  SspScaledSearch read(3, q.model.data(), q.lower.data(), q.upper.data(), q.units.data(), 100.0,
                       SspScaledSearch::Starts::kDataUnits);
  EXPECT_EQ(std::vector<double>(read.coordinates(), read.coordinates() + 3),
            (std::vector<double>{2.5, 0.5, 0.5}));
  EXPECT_EQ(q.model, (std::vector<double>{250.0, 5.0, 0.5}));

  // At scale 1, or without a parameter that carries the unit, the optimizer works on the
  // model's arrays.
  Problem r;
  SspScaledSearch plain(3, r.model.data(), r.lower.data(), r.upper.data(), r.units.data(), 1.0,
                        SspScaledSearch::Starts::kStatements);
  EXPECT_FALSE(plain.active());
  EXPECT_EQ(plain.coordinates(), r.model.data());
  EXPECT_EQ(plain.units(), nullptr);
  std::vector<uint8_t> free(3, ssm::kSspUnitFree);
  SspScaledSearch none(3, r.model.data(), r.lower.data(), r.upper.data(), free.data(), 100.0,
                       SspScaledSearch::Starts::kStatements);
  EXPECT_FALSE(none.active());
}

TEST(SspParmScalingTest, DerivativesAndCovariancesChangeCoordinates) {
  Problem p;
  SspScaledSearch search(3, p.model.data(), p.lower.data(), p.upper.data(), p.units.data(), 100.0,
                         SspScaledSearch::Starts::kStatements);
  // f(theta) with gradient g: by x = theta / d the gradient is d g; back again.
  std::vector<double> g{2.0, 3.0, 4.0};
  search.gradientToSearch(g.data());
  EXPECT_EQ(g, (std::vector<double>{200.0, 30.0, 4.0}));
  search.gradientToModel(g.data());
  EXPECT_EQ(g, (std::vector<double>{2.0, 3.0, 4.0}));
  // Packed (0,0), (1,0), (1,1), (2,0), (2,1), (2,2): covariance D C D, Hessian D^-1 H D^-1.
  std::vector<double> c{1, 1, 1, 1, 1, kRtMissing};
  search.covarianceToModel(c.data());
  EXPECT_EQ(c[0], 1e4);
  EXPECT_EQ(c[1], 1e3);
  EXPECT_EQ(c[2], 100.0);
  EXPECT_EQ(c[3], 100.0);
  EXPECT_EQ(c[4], 10.0);
  EXPECT_TRUE(rtIsMissing(c[5]));
  std::vector<double> h{1e4, 1e3, 100, 100, 10, 1};
  search.hessianToModel(h.data());
  EXPECT_EQ(h, (std::vector<double>{1, 1, 1, 1, 1, 1}));
}

// A fake objective of the model's values: f = sum (theta_j - t_j)^2 with its gradient, which
// reads the model's array through its own context, as the procedure's callbacks do.
struct Objective {
  double* model;
  std::vector<double> target{300.0, 20.0, 0.5};
  int calls = 0;
  double lastGradient0 = 0;
};

int32_t objectiveValue(OptimizerObject* o) {
  auto* f = static_cast<Objective*>(o->options.context);
  double v = 0;
  for (int j = 0; j < 3; ++j) v += (f->model[j] - f->target[j]) * (f->model[j] - f->target[j]);
  *o->counters.currentObjective = v;
  ++f->calls;
  return 0;
}

int32_t objectiveGradient(OptimizerObject* o) {
  auto* f = static_cast<Objective*>(o->options.context);
  objectiveValue(o);
  for (int j = 0; j < 3; ++j) o->result.gradient[j] = 2 * (f->model[j] - f->target[j]);
  return 0;
}

int32_t iterationSeen(OptimizerObject* o) {
  static_cast<Objective*>(o->options.context)->lastGradient0 = o->result.gradient[0];
  return 0;
}

TEST(SspParmScalingTest, TheOptimizersCallbacksSeeTheModelAndReturnTheCoordinatesGradient) {
  Problem p;
  SspScaledSearch search(3, p.model.data(), p.lower.data(), p.upper.data(), p.units.data(), 100.0,
                         SspScaledSearch::Starts::kStatements);
  Objective objective{p.model.data()};
  OptimizerObject optimizer{};
  OptimizerOptions& o = optimizer.options;
  o.coordinates = p.model.data();
  o.context = &objective;
  OptimizerCallbacks callbacks{objectiveValue, objectiveGradient, iterationSeen};
  search.install(o, callbacks);
  EXPECT_EQ(o.coordinates, search.coordinates());
  EXPECT_EQ(o.lower, search.lower());
  optimizer.callbacks = callbacks;
  double value = 0, gradient[3] = {};
  optimizer.counters.currentObjective = &value;
  optimizer.result.gradient = gradient;

  // The optimizer moves to x = (2, 3, 0.7): the model is at (200, 30, 0.7).
  search.coordinates()[0] = 2.0;
  search.coordinates()[1] = 3.0;
  search.coordinates()[2] = 0.7;
  ASSERT_EQ(optimizer.callbacks.gradient(&optimizer), 0);
  EXPECT_EQ(p.model, (std::vector<double>{200.0, 30.0, 0.7}));
  EXPECT_EQ(o.context, &search);  // given back to the search after the inner callback
  EXPECT_NEAR(value, 100.0 * 100.0 + 10.0 * 10.0 + 0.2 * 0.2, 1e-9);
  // d times the model's gradient (-200, 20, 0.4).
  EXPECT_NEAR(gradient[0], -200.0 * 100.0, 1e-9);
  EXPECT_NEAR(gradient[1], 20.0 * 10.0, 1e-9);
  EXPECT_NEAR(gradient[2], 0.4, 1e-12);
  // The iteration callback reads the model's gradient; the optimizer keeps its own.
  ASSERT_EQ(optimizer.callbacks.iterationRecord(&optimizer), 0);
  EXPECT_NEAR(objective.lastGradient0, -200.0, 1e-9);
  EXPECT_NEAR(gradient[0], -200.0 * 100.0, 1e-9);
  ASSERT_EQ(optimizer.callbacks.objective(&optimizer), 0);
  EXPECT_EQ(objective.calls, 2);

  // The extension's objective: the wrapped callback gets the model's values and the context.
  const DoltanObjective wrapped = search.wrap(
      [](void* context, const double* x, double* f, double* g) {
        auto* fake = static_cast<Objective*>(context);
        *f = 0;
        for (int j = 0; j < 3; ++j) {
          *f += (x[j] - fake->target[j]) * (x[j] - fake->target[j]);
          if (g != nullptr) g[j] = 2 * (x[j] - fake->target[j]);
        }
        return int32_t{0};
      },
      &objective);
  const double x[] = {3.0, 2.0, 0.5};
  double f = 0, g[3] = {};
  ASSERT_EQ(wrapped(search.wrappedContext(), x, &f, g), 0);
  EXPECT_EQ(p.model, (std::vector<double>{300.0, 20.0, 0.5}));
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(g[0], 0.0);

  // The run ends: the model at the coordinates the optimizer left.
  search.coordinates()[0] = 1.5;
  search.finish();
  EXPECT_EQ(p.model[0], 150.0);
}

}  // namespace

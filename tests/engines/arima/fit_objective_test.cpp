// The ARIMA fit objective: CLS, ULS and ML residuals and objective values of small models
// against the same sums done in plain python3, the derivative columns against central
// differences of the residuals (and closed forms where the model is linear in the parameter),
// the stationarity guard of moved coefficients, mask mismatches and memory failures.
#include "engines/arima/fit_objective.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/missing.h"
#include "support/owned_factor.h"
#include "support/tracking_pool.h"

namespace {

using test_support::OwnedFactor;

constexpr double M = kRtMissing;
const std::vector<double> kY = {1.2, -0.5, 0.8, 2.1, 1.7, -0.3, 0.4, 1.1};
const std::vector<double> kX = {0.3, 1.0, -0.7, 2.0, 0.5, 1.5, -1.0, 0.2};

enum class Method { kCls, kUls, kMl };

// One transfer-function input of a test model.
struct TestInput {
  std::vector<double> values;
  double scale = 1.0;
  std::vector<OwnedFactor> num;
  std::vector<OwnedFactor> den;
};

// A model and its prepared series, owned by the test (span: every position, no lead).
struct Problem {
  std::vector<double> y = kY;
  std::vector<uint8_t> mask;  // empty: no combined mask
  bool hasMean = false;
  double mu = 0.0;
  std::vector<OwnedFactor> ar;
  std::vector<OwnedFactor> ma;
  std::vector<TestInput> inputs;
  Method method = Method::kCls;
  int32_t longMa = 0;
  int32_t noStable = 0;
  double delta = 1e-6;

  // Filled by build().
  std::vector<LagFactor> arViews, maViews;
  std::vector<std::vector<LagFactor>> numViews, denViews;
  std::vector<ArimaInputPart> parts;
  ArimaDependentPart dependent{};
  ArimaModel model{};
  std::vector<double*> inputPointers;
  std::vector<int32_t> inputStarts;
  std::vector<int32_t> groupStarts;
  ArimaSeriesSet set{};
  UsableSpan span{};
  ArimaObjectiveSettings settings{};
  ArimaObjectiveWork work{};
  std::vector<double> columns, noise;
  test_support::TrackingPool pool;

  int32_t n() const { return static_cast<int32_t>(y.size()); }

  void build() {
    arViews = test_support::views(ar);
    maViews = test_support::views(ma);
    dependent = {};
    dependent.noIntercept = hasMean ? 0 : 1;
    dependent.mu = hasMean ? mu : M;
    dependent.arFactorCount = static_cast<int32_t>(arViews.size());
    dependent.arFactors = arViews.data();
    dependent.maFactorCount = static_cast<int32_t>(maViews.size());
    dependent.maFactors = maViews.data();
    int32_t parameters = (hasMean ? 1 : 0);
    for (auto& f : ar) parameters += static_cast<int32_t>(f.lags.size());
    for (auto& f : ma) parameters += static_cast<int32_t>(f.lags.size());
    groupStarts = {0};
    numViews.clear();
    denViews.clear();
    for (TestInput& input : inputs) {
      numViews.push_back(test_support::views(input.num));
      denViews.push_back(test_support::views(input.den));
    }
    parts.clear();
    inputPointers.clear();
    inputStarts.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
      ArimaInputPart part{};
      part.scale = inputs[i].scale;
      part.numFactorCount = static_cast<int32_t>(numViews[i].size());
      part.numFactors = numViews[i].data();
      part.denFactorCount = static_cast<int32_t>(denViews[i].size());
      part.denFactors = denViews[i].data();
      parts.push_back(part);
      inputPointers.push_back(inputs[i].values.data());
      inputStarts.push_back(0);
      groupStarts.push_back(parameters);
      parameters += 1;
      for (auto& f : inputs[i].num) parameters += static_cast<int32_t>(f.lags.size());
      for (auto& f : inputs[i].den) parameters += static_cast<int32_t>(f.lags.size());
    }
    model = {&dependent, static_cast<int32_t>(parts.size()), parts.data(), nullptr};
    set = {};
    set.length = n();
    set.dependent = y.data();
    set.combinedMask = mask.empty() ? nullptr : mask.data();
    set.inputCount = static_cast<int32_t>(inputs.size());
    set.inputs = inputPointers.data();
    set.inputStarts = inputStarts.data();
    span = {0, n(), 0};
    int32_t valid = n();
    if (!mask.empty()) {
      valid = 0;
      for (uint8_t m : mask) valid += m == 1 ? 1 : 0;
    }
    settings = {n(),
                valid,
                hasMean ? 1 : 0,
                method == Method::kCls ? 1 : 0,
                method == Method::kMl ? 1 : 0,
                1,
                longMa,
                noStable,
                delta,
                1.0};
    columns.assign(static_cast<size_t>(n()) * (parameters + 1), 0.0);
    noise.assign(static_cast<size_t>(n()), 0.0);
    ASSERT_EQ(armCreateObjectiveWork(pool.pool(), &model, &set, n(), &work), kArmStatusOk);
  }

  int32_t evaluate(int32_t column, ArimaObjectiveValue* value = nullptr) {
    return armFitObjective(&model, &set, groupStarts.data(), span, settings, column, &work,
                           columns.data(), noise.data(), value, pool.pool());
  }
  double* column(int32_t j) { return columns.data() + static_cast<size_t>(j) * n(); }
  std::vector<double> residuals() { return {column(0), column(0) + n()}; }
};

bool isOrdinaryMissing(double v) {
  return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(M);
}

void expectSeries(const std::vector<double>& got, const std::vector<double>& expected,
                  double tolerance, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t t = 0; t < got.size(); ++t) {
    if (rtIsMissing(expected[t])) {
      EXPECT_TRUE(isOrdinaryMissing(got[t])) << what << " at " << t;
    } else {
      EXPECT_NEAR(got[t], expected[t], tolerance) << what << " at " << t;
    }
  }
}

// -de/dbeta at the current parameters by central differences of column 0: the parameter at
// *place moves by +-h and back.
std::vector<double> centralDifference(Problem& p, double* place, double h) {
  const double saved = *place;
  *place = saved + h;
  EXPECT_EQ(p.evaluate(0), kArmStatusOk);
  const std::vector<double> up = p.residuals();
  *place = saved - h;
  EXPECT_EQ(p.evaluate(0), kArmStatusOk);
  const std::vector<double> down = p.residuals();
  *place = saved;
  EXPECT_EQ(p.evaluate(0), kArmStatusOk);
  std::vector<double> out(up.size());
  for (size_t t = 0; t < up.size(); ++t) {
    out[t] = rtIsMissing(up[t]) ? M : -(up[t] - down[t]) / (2 * h);
  }
  return out;
}

// Column j as the fit asks for it: column 0 at the current parameters, then the parameter at
// *place moved by delta * R, column j, and the parameter restored.
std::vector<double> derivativeColumn(Problem& p, int32_t j, double* place, int32_t* status) {
  EXPECT_EQ(p.evaluate(0), kArmStatusOk);
  const double saved = *place;
  *place = saved + p.settings.delta * p.settings.stepScale;
  *status = p.evaluate(j);
  *place = saved;
  return {p.column(j), p.column(j) + p.n()};
}

TEST(FitObjective, PureNoiseModelResidualsAndMeanColumn) {
  // python3: e = y - 0.5; S = sum(e*e) = 6.59; with position 3 not valid, 4.03.
  for (bool masked : {false, true}) {
    Problem p;
    p.hasMean = true;
    p.mu = 0.5;
    if (masked) p.mask = {1, 1, 1, 0, 1, 1, 1, 1};
    p.build();
    ArimaObjectiveValue value{};
    ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
    std::vector<double> expected, ones;
    for (int32_t t = 0; t < p.n(); ++t) {
      const bool valid = !masked || t != 3;
      expected.push_back(valid ? kY[t] - 0.5 : M);
      ones.push_back(valid ? 1.0 : M);
    }
    expectSeries(p.residuals(), expected, 1e-15, "residuals");
    EXPECT_NEAR(value.sumOfSquares, masked ? 4.03 : 6.59, 1e-13);
    ASSERT_EQ(p.evaluate(1), kArmStatusOk);
    expectSeries({p.column(1), p.column(1) + p.n()}, ones, 0.0, "MU column");
  }
}

TEST(FitObjective, ConditionalArmaResidualsAndDerivativeColumns) {
  // python3, zero pre-sample: w = y - 0.5; e_t = w_t - 0.6 w_(t-1) + 0.3 e_(t-1).
  Problem p;
  p.hasMean = true;
  p.mu = 0.5;
  p.ar = {{{1}, {0.6}}};
  p.ma = {{{1}, {0.3}}};
  p.build();
  ArimaObjectiveValue value{};
  ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
  expectSeries(p.residuals(),
               {0.7, -1.21, 0.537, 1.5811, 0.71433, -1.305701, -0.0117103, 0.65648691}, 1e-13,
               "CLS residuals");
  EXPECT_NEAR(value.sumOfSquares, 7.388580854428439, 1e-12);
  EXPECT_EQ(value.logLikelihood, std::numeric_limits<double>::max());

  // Parameters: 1 MU, 2 the MA coefficient, 3 the AR coefficient.
  struct Case {
    int32_t column;
    double* place;
  };
  for (Case c : {Case{1, &p.dependent.mu}, Case{2, &p.ma[0].coefficients[0]},
                 Case{3, &p.ar[0].coefficients[0]}}) {
    const std::vector<double> reference = centralDifference(p, c.place, 1e-5);
    int32_t status = -1;
    const std::vector<double> got = derivativeColumn(p, c.column, c.place, &status);
    ASSERT_EQ(status, kArmStatusOk) << c.column;
    expectSeries(got, reference, 1e-5, "CLS derivative column");
  }
}

TEST(FitObjective, ExactAr1InnovationsAndLikelihood) {
  // python3, phi = 0.6 on y without mean: e_0 = sqrt(1 - phi^2) y_0, e_t = y_t - phi y_(t-1);
  // G = -ln(1 - phi^2); L = -(n ln(S/n) + G)/2. With position 3 not valid the step over it
  // predicts phi^2 y_2 with variance ratio 1 + phi^2, so e_4 = (y_4 - 0.36 y_2) / sqrt(1.36),
  // G adds ln(1.36) and N = 7. ML multiplies every residual by exp(G / 2N).
  struct Case {
    bool masked;
    int32_t longMa;
    std::vector<double> e;
    double S, G, L;
  };
  const std::vector<Case> cases = {
      {false,
       0,
       {0.96, -1.22, 1.1, 1.62, 0.44, -1.32, 0.58, 0.86},
       9.2564,
       0.4462871026284195,
       -0.8066382012723842},
      {false,
       1,
       {0.96, -1.22, 1.1, 1.62, 0.44, -1.32, 0.58, 0.86},
       9.2564,
       0.4462871026284195,
       -0.8066382012723842},
      {true,
       0,
       {0.96, -1.22, 1.1, M, 1.2107800111061124, -1.32, 0.58, 0.86},
       7.904388235294118,
       0.75377180237638,
       -0.8021636527644251},
  };
  for (const Case& c : cases) {
    for (Method method : {Method::kUls, Method::kMl}) {
      Problem p;
      p.ar = {{{1}, {0.6}}};
      p.method = method;
      p.longMa = c.longMa;
      if (c.masked) p.mask = {1, 1, 1, 0, 1, 1, 1, 1};
      p.build();
      ArimaObjectiveValue value{};
      ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
      const double N = c.masked ? 7 : 8;
      const double factor = method == Method::kMl ? std::exp(c.G / (2 * N)) : 1.0;
      std::vector<double> expected = c.e;
      for (double& v : expected) {
        if (!rtIsMissing(v)) v *= factor;
      }
      expectSeries(p.residuals(), expected, 1e-12, "exact AR(1) residuals");
      EXPECT_NEAR(value.sumOfSquares, c.S, 1e-12);
      EXPECT_NEAR(value.logVarianceSum, c.G, 1e-12);
      EXPECT_NEAR(value.logLikelihood, c.L, 1e-12);
    }
  }
}

TEST(FitObjective, ExactMa1InnovationsBothRecursions) {
  // python3 innovations algorithm for w_t = a_t - 0.4 a_(t-1): v_0 = 1.16,
  // v_t = 1.16 - 0.16 / v_(t-1), prediction (-0.4 / v_(t-1)) * (previous innovation); e_t =
  // innovation / sqrt(v_t), G = sum ln v_t. Both recursions stop updating once v_t is within
  // about 1e-5 of 1, hence the tolerance.
  const std::vector<double> e = {1.114172029062311,  -0.08527110876407837, 0.7649415910580424,
                                 2.4047871959071476, 2.6615328217887577,   0.7645608536332812,
                                 0.7058213907047685, 1.3823279886198814};
  for (int32_t longMa : {0, 1}) {
    Problem p;
    p.ma = {{{1}, {0.4}}};
    p.method = Method::kUls;
    p.longMa = longMa;
    p.build();
    ArimaObjectiveValue value{};
    ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
    expectSeries(p.residuals(), e, 2e-5, "exact MA(1) residuals");
    EXPECT_NEAR(value.sumOfSquares, 17.69411233172963, 1e-4);
    EXPECT_NEAR(value.logVarianceSum, 0.17435331842529994, 1e-5);
    EXPECT_NEAR(value.logLikelihood, -3.2623382829673266, 1e-4);

    // The MA column against central differences of the exact residuals.
    const std::vector<double> reference = centralDifference(p, &p.ma[0].coefficients[0], 1e-5);
    int32_t status = -1;
    const std::vector<double> got = derivativeColumn(p, 1, &p.ma[0].coefficients[0], &status);
    ASSERT_EQ(status, kArmStatusOk);
    expectSeries(got, reference, 1e-4, "exact MA derivative column");
  }
}

TEST(FitObjective, MlMeanAndArColumnsMatchCentralDifferences) {
  // ML with a mask: the derivative columns of MU (filtered) and of the AR coefficient
  // (difference) against central differences of the scaled residuals.
  Problem p;
  p.method = Method::kMl;
  p.hasMean = true;
  p.mu = 0.3;
  p.ar = {{{1}, {0.5}}};
  p.mask = {1, 1, 0, 1, 1, 1, 1, 1};
  p.build();
  for (int32_t j : {1, 2}) {
    double* place = j == 1 ? &p.dependent.mu : &p.ar[0].coefficients[0];
    const std::vector<double> reference = centralDifference(p, place, 1e-5);
    int32_t status = -1;
    const std::vector<double> got = derivativeColumn(p, j, place, &status);
    ASSERT_EQ(status, kArmStatusOk);
    expectSeries(got, reference, 1e-5, "ML derivative column");
  }
}

TEST(FitObjective, InputColumns) {
  {
    // Input through 1 / (1 - 0.5B) with scale 2 and no NUM factors, CLS without ARMA terms:
    // f_t = x_t + 0.5 f_(t-1) from the level x_0 / 0.5; w = y - 2 f. Scale column = f (no
    // differencing); DEN column = 2 g with g_t = f_(t-1) + 0.5 g_(t-1) from g = x_0 / 0.25
    // (python3).
    Problem p;
    p.inputs = {{kX, 2.0, {}, {{{1}, {0.5}}}}};
    p.delta = 1e-7;
    p.build();
    ArimaObjectiveValue value{};
    ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
    EXPECT_NEAR(value.sumOfSquares, 38.746923828125, 1e-12);
    ASSERT_EQ(p.evaluate(1), kArmStatusOk);
    expectSeries({p.column(1), p.column(1) + p.n()},
                 {0.6, 1.3, -0.05, 1.975, 1.4875, 2.24375, 0.121875, 0.2609375}, 1e-15,
                 "scale column");
    int32_t status = -1;
    const std::vector<double> got =
        derivativeColumn(p, 2, &p.inputs[0].den[0].coefficients[0], &status);
    ASSERT_EQ(status, kArmStatusOk);
    expectSeries(got, {2.4, 2.4, 3.8, 1.8, 4.85, 5.4, 7.1875, 3.8375}, 1e-5, "DEN column");
  }
  {
    // NUM (1.5 - 0.4B) from the level x_0: f_t = 1.5 x_t - 0.4 x_(t-1), linear in both, so the
    // scale column is x_t and the NUM column -x_(t-1) (x_(-1) = x_0) up to rounding.
    Problem p;
    p.inputs = {{kX, 1.5, {{{1}, {0.4}}}, {}}};
    p.delta = 0.001;
    p.build();
    ArimaObjectiveValue value{};
    ASSERT_EQ(p.evaluate(0, &value), kArmStatusOk);
    EXPECT_NEAR(value.sumOfSquares, 25.741199999999996, 1e-12);
    int32_t status = -1;
    std::vector<double> got = derivativeColumn(p, 1, &p.parts[0].scale, &status);
    ASSERT_EQ(status, kArmStatusOk);
    expectSeries(got, kX, 1e-10, "scale column with NUM");
    got = derivativeColumn(p, 2, &p.inputs[0].num[0].coefficients[0], &status);
    ASSERT_EQ(status, kArmStatusOk);
    std::vector<double> lagged = {kX[0]};
    lagged.insert(lagged.end(), kX.begin(), kX.end() - 1);
    for (double& v : lagged) v = -v;
    expectSeries(got, lagged, 1e-10, "NUM column");
  }
  {
    // With ARMA noise and a mean the input columns are those filtered by the noise model:
    // central differences of the CLS residuals.
    Problem p;
    p.hasMean = true;
    p.mu = 0.2;
    p.ar = {{{1}, {0.4}}};
    p.ma = {{{1, 2}, {0.3, -0.2}}};
    p.inputs = {{kX, 0.8, {{{1}, {0.25}}}, {{{1}, {0.5}}}}};
    p.build();
    // Parameters: 1 MU, 2-3 MA, 4 AR, 5 scale, 6 NUM, 7 DEN.
    struct Case {
      int32_t column;
      double* place;
    };
    for (Case c : {Case{5, &p.parts[0].scale}, Case{6, &p.inputs[0].num[0].coefficients[0]},
                   Case{7, &p.inputs[0].den[0].coefficients[0]}}) {
      const std::vector<double> reference = centralDifference(p, c.place, 1e-5);
      int32_t status = -1;
      const std::vector<double> got = derivativeColumn(p, c.column, c.place, &status);
      ASSERT_EQ(status, kArmStatusOk) << c.column;
      expectSeries(got, reference, 1e-5, "input column under ARMA noise");
    }
  }
}

TEST(FitObjective, MovedCoefficientOutsideStationaryRegion) {
  // AR(1) at 0.6 moved by 0.6 to 1.2: refused unless nostable; then the CLS column is
  // ((w_t - 0.6 w_(t-1)) - (w_t - 1.2 w_(t-1))) / 0.6 = w_(t-1) (zero before the series).
  for (int32_t noStable : {0, 1}) {
    Problem p;
    p.ar = {{{1}, {0.6}}};
    p.noStable = noStable;
    p.delta = 0.6;
    p.build();
    int32_t status = -1;
    const std::vector<double> got = derivativeColumn(p, 1, &p.ar[0].coefficients[0], &status);
    if (noStable == 0) {
      EXPECT_EQ(status, kArmObjectiveFailed);
      continue;
    }
    ASSERT_EQ(status, kArmStatusOk);
    std::vector<double> lagged = {0.0};
    lagged.insert(lagged.end(), kY.begin(), kY.end() - 1);
    expectSeries(got, lagged, 1e-13, "column past the unit circle");
  }
}

TEST(FitObjective, FailuresAndZeroColumns) {
  {
    // A valid position whose noise value is missing: the conditional residuals disagree with
    // the mask.
    Problem p;
    p.ar = {{{1}, {0.5}}};
    p.mask = {1, 1, 1, 1, 1, 1, 1, 1};
    p.y[4] = M;
    p.build();
    EXPECT_EQ(p.evaluate(0), kArmObjectiveFailed);
  }
  {
    // A series that is all zeros has no likelihood: column 0 fails under ULS ...
    Problem p;
    p.y.assign(8, 0.0);
    p.ar = {{{1}, {0.5}}};
    p.method = Method::kUls;
    p.build();
    EXPECT_EQ(p.evaluate(0), kArmObjectiveFailed);
  }
  {
    // ... but an input that has no effect gives a zero derivative column, not a failure.
    Problem p;
    p.ar = {{{1}, {0.5}}};
    p.inputs = {{std::vector<double>(8, 0.0), 1.0, {}, {}}};
    p.method = Method::kUls;
    p.build();
    ASSERT_EQ(p.evaluate(0), kArmStatusOk);
    ASSERT_EQ(p.evaluate(2), kArmStatusOk);
    expectSeries({p.column(2), p.column(2) + p.n()}, std::vector<double>(8, 0.0), 0.0,
                 "zero column");
  }
  {
    // A denominator with zero gain under a non-zero level: the noise series fails.
    Problem p;
    p.inputs = {{kX, 1.0, {}, {{{1}, {1.0}}}}};
    p.build();
    EXPECT_EQ(p.evaluate(0), kArmStatusFilterFailed);
  }
  {
    // Columns beyond the last parameter are refused.
    Problem p;
    p.hasMean = true;
    p.ar = {{{1}, {0.5}}};
    p.build();
    ASSERT_EQ(p.evaluate(0), kArmStatusOk);
    EXPECT_EQ(p.evaluate(3), kArmObjectiveFailed);
    EXPECT_EQ(p.evaluate(-1), kArmObjectiveFailed);
  }
}

TEST(FitObjective, WorkAllocationFailures) {
  Problem p;
  p.ar = {{{1}, {0.5}}};
  p.ma = {{{1}, {0.3}}, {{12}, {0.4}}};
  p.inputs = {{kX, 1.0, {}, {{{1}, {0.5}}}}};
  p.build();
  test_support::TrackingPool counter;
  ArimaObjectiveWork work{};
  ASSERT_EQ(armCreateObjectiveWork(counter.pool(), &p.model, &p.set, p.n(), &work), kArmStatusOk);
  const int64_t requests = counter.allocations();
  for (int64_t allowed = 0; allowed < requests; ++allowed) {
    test_support::TrackingPool refusing(nullptr, allowed);
    EXPECT_EQ(armCreateObjectiveWork(refusing.pool(), &p.model, &p.set, p.n(), &work),
              kArmStatusNoMemory)
        << allowed;
  }
}

}  // namespace

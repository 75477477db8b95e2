// Tests of the optimization service `vxpirt`: bounded minima with the caller's gradient and with
// finite-difference gradients, the second-derivative matrix at the minimum against the exact
// one, the iteration records, the stop at the iteration limit, the floor on the update memory,
// and problems it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

// The problem of a test: a function of two coordinates with its gradient.
struct Problem {
  double (*f)(const double* x);
  void (*g)(const double* x, double* out);
  int32_t failures = 0;  // evaluations left to fail from the start (-1: every one)
  int32_t records = 0;
  double failBeyond = INFINITY;  // evaluations with x0 beyond this fail
};

// f = (x0 - 3)^2 + 2 (x1 + 1)^2 + x0 x1: Hessian [[2, 1], [1, 4]]; the free minimum solves
// [[2, 1], [1, 4]] x = [6, -4], x = (4, -2); with x1 >= 0 it is (3, 0).
double quadratic(const double* x) {
  return (x[0] - 3) * (x[0] - 3) + 2 * (x[1] + 1) * (x[1] + 1) + x[0] * x[1];
}
void quadraticGradient(const double* x, double* out) {
  out[0] = 2 * (x[0] - 3) + x[1];
  out[1] = 4 * (x[1] + 1) + x[0];
}
// Rosenbrock's function: minimum at (1, 1), Hessian there [[802, -400], [-400, 200]].
double rosenbrock(const double* x) {
  return 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
}

Problem* problemOf(OptimizerObject* o) { return static_cast<Problem*>(o->options.context); }

int32_t objective(OptimizerObject* o) {
  Problem* p = problemOf(o);
  if (p->failures != 0) {
    if (p->failures > 0) --p->failures;
    return 1;
  }
  if (o->options.coordinates[0] > p->failBeyond) return 1;
  *o->counters.currentObjective = p->f(o->options.coordinates);
  ++o->counters.functionCalls;
  return 0;
}
int32_t gradient(OptimizerObject* o) {
  const int32_t status = objective(o);
  if (status != 0) return status;
  problemOf(o)->g(o->options.coordinates, o->result.gradient);
  ++o->counters.gradientCalls;
  return 0;
}
int32_t record(OptimizerObject* o) {
  ++problemOf(o)->records;
  return 0;
}

class OptimizerServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = hostLoadService<OptimizerService>(services_, kHostOptimizerService, nullptr);
    ASSERT_NE(service_, nullptr);
    optimizer_ = service_->createOptimizer(service_, nullptr);
    ASSERT_NE(optimizer_, nullptr);
  }
  void TearDown() override {
    service_->destroyOptimizer(service_, optimizer_);
    service_->release(service_);
    HostTest::TearDown();
  }

  // Runs the problem from x with the bounds and technique; gives the run status.
  int32_t run(Problem& p, int32_t technique, std::vector<double>& x, std::vector<double> lower,
              std::vector<double> upper, double maxIterations = kRtMissing,
              int32_t updateMemory = 0) {
    lower_ = std::move(lower);
    upper_ = std::move(upper);
    OptimizerOptions options{};
    options.technique = technique;
    options.paramCount = static_cast<int32_t>(x.size());
    options.coordinates = x.data();
    options.lower = lower_.data();
    options.upper = upper_.data();
    options.context = &p;
    options.functionTolerance = 1e-12;
    options.gradientTolerance = 1e-9;
    options.maxIterations = maxIterations;
    options.updateMemory = updateMemory;
    options.targetObjective = kRtMissing;
    options.maxStep = kRtMissing;
    options.stepTolerance = kRtMissing;
    options.techniqueCode = techniqueCode_;
    options.flags = flags_;
    options.maxSeconds = maxSeconds_;
    optimizer_->methods->reset(optimizer_);
    optimizer_->callbacks =
        OptimizerCallbacks{objective, p.g != nullptr ? gradient : nullptr, record};
    EXPECT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                                optimizer_->methods),
              0);
    return optimizer_->methods->run(optimizer_);
  }

  // Element (i, j) of the returned second derivatives.
  double second(int32_t i, int32_t j) const {
    if (j > i) std::swap(i, j);
    return optimizer_->secondDerivatives.packed[i * (i + 1) / 2 + j];
  }

  OptimizerService* service_ = nullptr;
  OptimizerObject* optimizer_ = nullptr;
  std::vector<double> lower_, upper_;
  uint8_t techniqueCode_ = 0;  // the search `run` asks for (0: the limited-memory one)
  uint32_t flags_ = 0;
  double maxSeconds_ = 0.0;  // the search's time bound (0: none)
};

TEST_F(OptimizerServiceTest, QuadraticMinimaFreeAndOnABoundWithBothTechniques) {
  struct Case {
    int32_t technique;
    double lower1;
    double x0, x1;
  };
  const Case cases[] = {{kOptimizerTechniqueGradient, -10, 4, -2},
                        {kOptimizerTechniqueNoGradient, -10, 4, -2},
                        {kOptimizerTechniqueGradient, 0, 3, 0},
                        {kOptimizerTechniqueNoGradient, 0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.technique << " " << c.lower1);
    Problem p{quadratic, c.technique == kOptimizerTechniqueGradient ? quadraticGradient : nullptr};
    std::vector<double> x{0.5, 0.5};
    EXPECT_GE(run(p, c.technique, x, {-10, c.lower1}, {10, 10}), 0);
    EXPECT_NEAR(x[0], c.x0, 1e-5);
    EXPECT_NEAR(x[1], c.x1, 1e-5);
    EXPECT_NEAR(optimizer_->result.objective, quadratic(x.data()), 1e-12);
    ASSERT_EQ(optimizer_->secondDerivatives.order, 2);
    EXPECT_NEAR(second(0, 0), 2.0, 1e-4);
    EXPECT_NEAR(second(1, 0), 1.0, 1e-4);
    EXPECT_NEAR(second(1, 1), 4.0, 1e-4);
    // The gradient at the estimates: zero when free, the bound's pull when x1 sits on it.
    EXPECT_NEAR(optimizer_->result.gradient[0], 0.0, 1e-4);
    EXPECT_NEAR(optimizer_->result.gradient[1], c.lower1 == 0 ? 7.0 : 0.0, 1e-4);
    EXPECT_GT(p.records, 0);
    EXPECT_EQ(optimizer_->counters.iterations, p.records);
  }
}

// f = (x0 - 1)^2 + 50 x1 + x0 x1 / 2 with x1 >= 0: the minimum is (1, 0), where the objective
// still falls by 50.5 per unit of x1 below the bound. A search that ends there has converged:
// the gradient it is judged by is the projected one, 0 on the bound, not the raw (0, 50.5).
// From a start on the bound, inside, and far above it; both techniques, with the tolerances
// the UCM estimation gives them.
double boundPull(const double* x) {
  return (x[0] - 1) * (x[0] - 1) + 50 * x[1] + 0.5 * x[0] * x[1];
}
void boundPullGradient(const double* x, double* out) {
  out[0] = 2 * (x[0] - 1) + 0.5 * x[1];
  out[1] = 50 + 0.5 * x[0];
}

TEST_F(OptimizerServiceTest, ASearchEndingOnAnActiveBoundHasConverged) {
  for (const int32_t technique : {kOptimizerTechniqueGradient, kOptimizerTechniqueNoGradient}) {
    for (const double x1 : {0.0, 0.3, 2.0}) {
      SCOPED_TRACE(testing::Message() << technique << " from x1 = " << x1);
      Problem p{boundPull, technique == kOptimizerTechniqueGradient ? boundPullGradient : nullptr};
      std::vector<double> x{0.2, x1};
      lower_ = {-10, 0};
      upper_ = {10, 10};
      OptimizerOptions options{};
      options.technique = technique;
      options.paramCount = 2;
      options.coordinates = x.data();
      options.lower = lower_.data();
      options.upper = upper_.data();
      options.context = &p;
      options.functionTolerance = 1.053671212772351e-8;
      options.gradientTolerance = 1e-6;
      options.stepTolerance = 1.110223024625157e-15;
      options.maxIterations = options.targetObjective = options.maxStep = kRtMissing;
      optimizer_->methods->reset(optimizer_);
      optimizer_->callbacks =
          OptimizerCallbacks{objective, p.g != nullptr ? gradient : nullptr, record};
      ASSERT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                                  optimizer_->methods),
                0);
      EXPECT_GE(optimizer_->methods->run(optimizer_), 0);
      EXPECT_NEAR(x[0], 1.0, 1e-6);
      EXPECT_EQ(x[1], 0.0);
      EXPECT_NEAR(optimizer_->result.gradient[1], 50.5, 1e-3);
    }
  }
}

// Evaluate: the derivatives where the coordinates stand (at (0, 0): gradient (-6, 4), Hessian
// [[2, 1], [1, 4]]), which do not move.
TEST_F(OptimizerServiceTest, EvaluateGivesTheDerivativesWithoutASearch) {
  Problem p{quadratic, quadraticGradient};
  std::vector<double> x{0.0, 0.0};
  std::vector<double> lower{-10, -10}, upper{10, 10};
  OptimizerOptions options{};
  options.technique = kOptimizerTechniqueGradient;
  options.paramCount = 2;
  options.coordinates = x.data();
  options.lower = lower.data();
  options.upper = upper.data();
  options.context = &p;
  optimizer_->methods->reset(optimizer_);
  optimizer_->callbacks = OptimizerCallbacks{objective, gradient, record};
  ASSERT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                              optimizer_->methods),
            0);
  ASSERT_EQ(optimizer_->methods->evaluate(optimizer_), 0);
  EXPECT_EQ(x, (std::vector<double>{0.0, 0.0}));
  EXPECT_DOUBLE_EQ(optimizer_->result.objective, 11.0);
  EXPECT_DOUBLE_EQ(optimizer_->result.gradient[0], -6.0);
  EXPECT_DOUBLE_EQ(optimizer_->result.gradient[1], 4.0);
  EXPECT_NEAR(second(0, 0), 2.0, 1e-9);
  EXPECT_NEAR(second(1, 0), 1.0, 1e-9);
  EXPECT_NEAR(second(1, 1), 4.0, 1e-9);
}

// f = exp(x0) + x0^2 x1 + x1^3 / 3: gradient (exp(x0) + 2 x0 x1, x0^2 + x1^2), Hessian
// [[exp(x0) + 2 x1, 2 x0], [2 x0, 2 x1]] (by hand). At (0.5, 1) with x1 on its lower bound 1.
namespace {
double cubic(const double* x) {
  return std::exp(x[0]) + x[0] * x[0] * x[1] + x[1] * x[1] * x[1] / 3.0;
}
void cubicGradient(const double* x, double* out) {
  out[0] = std::exp(x[0]) + 2.0 * x[0] * x[1];
  out[1] = x[0] * x[0] + x[1] * x[1];
}
}  // namespace

// Evaluate on a bound: the gradient at x is computed once, last, for every difference against x
// (central: 2k - 1 + 1 evaluations with one coordinate on its bound; forward: k + 1), and the
// matrix is that of the closed form, to the order of the step squared centrally and of the step
// forwards (the step is 1e-4; a coordinate on its bound is differenced one-sidedly either way).
TEST_F(OptimizerServiceTest, EvaluateOnABoundDifferencesAgainstOneGradientAtX) {
  const double e = std::exp(0.5);
  struct Case {
    uint32_t flags;
    int32_t expectedCalls;
    double tolerance00, tolerance01;
  };
  for (const Case& c : {Case{0u, 4, 1e-8, 1e-4}, Case{kOptimizerFlagForwardSecondDerivatives,
                                                        3, 2e-4, 1e-4}}) {
    SCOPED_TRACE(c.flags);
    Problem p{cubic, cubicGradient};
    std::vector<double> x{0.5, 1.0};
    std::vector<double> lower{-10, 1}, upper{10, 10};
    OptimizerOptions options{};
    options.technique = kOptimizerTechniqueGradient;
    options.paramCount = 2;
    options.coordinates = x.data();
    options.lower = lower.data();
    options.upper = upper.data();
    options.context = &p;
    options.flags = c.flags;
    optimizer_->methods->reset(optimizer_);
    optimizer_->callbacks = OptimizerCallbacks{objective, gradient, record};
    ASSERT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                                optimizer_->methods),
              0);
    ASSERT_EQ(optimizer_->methods->evaluate(optimizer_), 0);
    EXPECT_EQ(optimizer_->counters.gradientCalls, c.expectedCalls);
    EXPECT_EQ(x, (std::vector<double>{0.5, 1.0}));
    EXPECT_DOUBLE_EQ(optimizer_->result.objective, e + 0.25 + 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(optimizer_->result.gradient[0], e + 1.0);
    EXPECT_DOUBLE_EQ(optimizer_->result.gradient[1], 1.25);
    EXPECT_NEAR(second(0, 0), e + 2.0, c.tolerance00);
    EXPECT_NEAR(second(1, 0), 1.0, c.tolerance01);
    EXPECT_NEAR(second(1, 1), 2.0, 1.1e-4);
  }
}

// f = (x0 + x1)^2 / 2 + 1e-8 x0^2: Hessian [[1 + 2e-8, 1], [1, 1]], whose second Cholesky
// pivot (2e-8 / (1 + 2e-8)) is far below the error of forward differences: asked for forward
// ones, the service completes them to central differences (two forward ends, x, the two other
// ends, then the objective alone at x) and gives the central matrix.
namespace {
double nearlySingular(const double* x) {
  return 0.5 * (x[0] + x[1]) * (x[0] + x[1]) + 1e-8 * x[0] * x[0];
}
void nearlySingularGradient(const double* x, double* out) {
  out[0] = x[0] + x[1] + 2e-8 * x[0];
  out[1] = x[0] + x[1];
}
}  // namespace

TEST_F(OptimizerServiceTest, ForwardSecondDerivativesNotClearlyDefiniteBecomeCentral) {
  Problem p{nearlySingular, nearlySingularGradient};
  std::vector<double> x{0.3, -0.2};
  std::vector<double> lower{-10, -10}, upper{10, 10};
  OptimizerOptions options{};
  options.technique = kOptimizerTechniqueGradient;
  options.paramCount = 2;
  options.coordinates = x.data();
  options.lower = lower.data();
  options.upper = upper.data();
  options.context = &p;
  options.flags = kOptimizerFlagForwardSecondDerivatives;
  optimizer_->methods->reset(optimizer_);
  optimizer_->callbacks = OptimizerCallbacks{objective, gradient, record};
  ASSERT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                              optimizer_->methods),
            0);
  ASSERT_EQ(optimizer_->methods->evaluate(optimizer_), 0);
  EXPECT_EQ(optimizer_->counters.gradientCalls, 5);
  EXPECT_EQ(optimizer_->counters.functionCalls, 6);
  EXPECT_EQ(x, (std::vector<double>{0.3, -0.2}));
  EXPECT_DOUBLE_EQ(optimizer_->result.objective, nearlySingular(x.data()));
  EXPECT_DOUBLE_EQ(optimizer_->result.gradient[0], 0.1 + 6e-9);
  EXPECT_NEAR(second(0, 0), 1.0 + 2e-8, 1e-10);
  EXPECT_NEAR(second(1, 0), 1.0, 1e-10);
  EXPECT_NEAR(second(1, 1), 1.0, 1e-10);
}

TEST_F(OptimizerServiceTest, RosenbrockWithFiniteDifferences) {
  Problem p{rosenbrock, nullptr};
  std::vector<double> x{-1.2, 1.0};
  EXPECT_GE(run(p, kOptimizerTechniqueNoGradient, x, {-5, -5}, {5, 5}), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-4);
  EXPECT_NEAR(x[1], 1.0, 2e-4);
  EXPECT_NEAR(second(0, 0), 802.0, 0.5);
  EXPECT_NEAR(second(1, 0), -400.0, 0.5);
  EXPECT_NEAR(second(1, 1), 200.0, 0.5);
}

// f = sum_i 4^i (x_i - 1)^2 + sum_i (x_{i+1} - x_i)^2 over eight coordinates: both sums are
// zero at x = (1, ..., 1) and positive elsewhere, so that is the minimum, with f = 0. Its
// curvature spans 1 to 4^7, the kind of problem a two-pair update crawls on.
constexpr int32_t kChainLength = 8;
double chain(const double* x) {
  double f = 0.0;
  for (int32_t i = 0; i < kChainLength; ++i) f += std::ldexp(1.0, 2 * i) * (x[i] - 1) * (x[i] - 1);
  for (int32_t i = 0; i + 1 < kChainLength; ++i) f += (x[i + 1] - x[i]) * (x[i + 1] - x[i]);
  return f;
}
void chainGradient(const double* x, double* out) {
  for (int32_t i = 0; i < kChainLength; ++i) out[i] = 2 * std::ldexp(1.0, 2 * i) * (x[i] - 1);
  for (int32_t i = 0; i + 1 < kChainLength; ++i) {
    out[i] -= 2 * (x[i + 1] - x[i]);
    out[i + 1] += 2 * (x[i + 1] - x[i]);
  }
}

// The update memory word is a floor of twenty pairs: the words 1, 2 and 20 run the same search,
// which reaches the minimum in tens of iterations (two pairs took 958 here); a larger word is
// honoured.
TEST_F(OptimizerServiceTest, TheUpdateMemoryWordIsAFloorOfTwentyPairs) {
  std::vector<double> iterations;
  for (const int32_t word : {20, 1, 2, 30}) {
    SCOPED_TRACE(word);
    Problem p{chain, chainGradient};
    std::vector<double> x(kChainLength, 0.0);
    EXPECT_GE(run(p, kOptimizerTechniqueGradient, x, std::vector<double>(kChainLength, -10.0),
                  std::vector<double>(kChainLength, 10.0), kRtMissing, word),
              0);
    for (const double xi : x) EXPECT_NEAR(xi, 1.0, 1e-6);
    iterations.push_back(optimizer_->counters.iterations);
  }
  EXPECT_EQ(iterations[1], iterations[0]);
  EXPECT_EQ(iterations[2], iterations[0]);
  EXPECT_NE(iterations[3], iterations[0]);
  EXPECT_LT(iterations[0], 60.0);
}

TEST_F(OptimizerServiceTest, IterationLimitStopsTheSearchButGivesResults) {
  Problem p{rosenbrock, nullptr};
  std::vector<double> x{-1.2, 1.0};
  EXPECT_EQ(run(p, kOptimizerTechniqueNoGradient, x, {-5, -5}, {5, 5}, 2.0),
            kOptimizerStoppedAtLimit);
  EXPECT_EQ(optimizer_->counters.iterations, 2.0);
  EXPECT_EQ(optimizer_->secondDerivatives.order, 2);
  EXPECT_LT(optimizer_->result.objective, rosenbrock(std::vector<double>{-1.2, 1.0}.data()));
}

TEST_F(OptimizerServiceTest, RefusedProblemsAndAFailingStart) {
  Problem p{quadratic, quadraticGradient};
  std::vector<double> x{0.5, 0.5};
  EXPECT_EQ(run(p, kOptimizerTechniqueGradient, x, {1, -10}, {0, 10}), kOptimizerBadProblem);
  std::vector<double> none;
  EXPECT_EQ(run(p, kOptimizerTechniqueGradient, none, {}, {}), kOptimizerBadProblem);
  p.failures = -1;
  EXPECT_EQ(run(p, kOptimizerTechniqueGradient, x, {-10, -10}, {10, 10}), kOptimizerStartFailed);
}

TEST_F(OptimizerServiceTest, FailedEvaluationsDuringTheSearchAreSteppedAround) {
  // The first evaluation after the start fails; the search goes on from the start.
  struct Failing {
    static double f(const double* x) { return x[0] > 5.0 ? std::nan("") : quadratic(x); }
  };
  Problem p{Failing::f, quadraticGradient};
  std::vector<double> x{0.5, 0.5};
  EXPECT_GE(run(p, kOptimizerTechniqueGradient, x, {-10, -10}, {10, 10}), 0);
  EXPECT_NEAR(x[0], 4.0, 1e-5);
  EXPECT_NEAR(x[1], -2.0, 1e-5);
}

// f = (x0 - 1)^2 + exp(x1): a variance carried on a log scale whose estimate is 0 (the
// infimum lies at x1 = -infinity, the gradient there shrinks with exp(x1)). The search ends on
// x1's bound instead of where the gradient first falls below the tolerance (x1 near
// log 1e-9 = -20.7). f = (x0 - 1)^2 + (x1 + 7)^2 from x1 = 0: the first box (half-width 3)
// stops the search at -3, the steps along x1 beyond it stop where the objective rises again,
// and the search ends at the interior minimum -7.
double logScaleVariance(const double* x) { return (x[0] - 1) * (x[0] - 1) + std::exp(x[1]); }
void logScaleVarianceGradient(const double* x, double* out) {
  out[0] = 2 * (x[0] - 1);
  out[1] = std::exp(x[1]);
}
double farMinimum(const double* x) { return (x[0] - 1) * (x[0] - 1) + (x[1] + 7) * (x[1] + 7); }
void farMinimumGradient(const double* x, double* out) {
  out[0] = 2 * (x[0] - 1);
  out[1] = 2 * (x[1] + 7);
}

TEST_F(OptimizerServiceTest, ACoordinatePulledPastItsBoxIsFollowedTowardsItsBound) {
  Problem zeroVariance{logScaleVariance, logScaleVarianceGradient};
  std::vector<double> x{0.0, 0.0};
  EXPECT_GE(run(zeroVariance, kOptimizerTechniqueGradient, x, {-10, -200}, {10, 10}), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_EQ(x[1], -200.0);
  Problem interior{farMinimum, farMinimumGradient};
  x = {0.0, 0.0};
  EXPECT_GE(run(interior, kOptimizerTechniqueGradient, x, {-10, -200}, {10, 10}), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-6);
  EXPECT_NEAR(x[1], -7.0, 1e-6);
}

}  // namespace

namespace {

// The answers to a further-pass notification: before the run the gradient criterion it applies,
// after it the objective at the estimates and the largest projected gradient component there
// (on the bound x1 = 0 the pull of 7 is not projected: the bound holds it).
TEST_F(OptimizerServiceTest, FurtherPassNotificationsAnswerTheCriterionAndTheEnd) {
  Problem p{quadratic, quadraticGradient};
  std::vector<double> x{0.5, 0.5};
  EXPECT_GE(run(p, kOptimizerTechniqueGradient, x, {-10, 0}, {10, 10}), 0);
  OptimizerMethods& m = *optimizer_->methods;
  ASSERT_EQ(m.notifyFurtherPass(optimizer_, 1, 0.0), 0);
  EXPECT_EQ(optimizer_->furtherPass.gradientCriterion, 1e-9);
  ASSERT_EQ(m.notifyFurtherPass(optimizer_, 2, 0.0), 0);
  EXPECT_EQ(optimizer_->furtherPass.objective, optimizer_->result.objective);
  EXPECT_NEAR(optimizer_->furtherPass.objective, quadratic(std::vector<double>{3, 0}.data()), 1e-9);
  EXPECT_LE(optimizer_->furtherPass.projectedGradient, 1e-4);
  EXPECT_EQ(m.notifyFurtherPass(optimizer_, 3, 0.0), kOptimizerBadProblem);
  optimizer_->options.gradientTolerance = kRtMissing;
  ASSERT_EQ(m.notifyFurtherPass(optimizer_, 1, 0.0), 0);
  EXPECT_TRUE(rtIsMissing(optimizer_->furtherPass.gradientCriterion));
}

}  // namespace

namespace {

// The technique codes that run the optimizer server's searches, each with the caller's gradient
// and with finite differences, on the quadratic's free and bounded minima: (4, -2) and, with
// x1 >= 0, (3, 0), where the gradient is (0, 7) (closed forms above). The second derivatives at
// the end are the exact [[2, 1], [1, 4]]; the iteration callback runs once per iteration.
// Newton-Raphson on the free quadratic with exact derivatives reaches it in one step, which
// the limited-memory search does not: the code is honoured.
constexpr uint8_t kRoutedCodes[] = {kOptimizerCodeTrustRegion, kOptimizerCodeNewtonRaphson,
                                    kOptimizerCodeDoubleDogleg, kOptimizerCodeQuasiNewton};

TEST_F(OptimizerServiceTest, RoutedTechniquesReachTheQuadraticsMinima) {
  for (const uint8_t code : kRoutedCodes) {
    for (const int32_t technique : {kOptimizerTechniqueGradient, kOptimizerTechniqueNoGradient}) {
      for (const double lower1 : {-10.0, 0.0}) {
        SCOPED_TRACE(testing::Message()
                     << "code " << int(code) << " technique " << technique << " lower " << lower1);
        techniqueCode_ = code;
        Problem p{quadratic,
                  technique == kOptimizerTechniqueGradient ? quadraticGradient : nullptr};
        std::vector<double> x{0.5, 0.5};
        EXPECT_GE(run(p, technique, x, {-10, lower1}, {10, 10}), 0);
        const double tolerance = 1e-5;
        EXPECT_NEAR(x[0], lower1 == 0 ? 3.0 : 4.0, tolerance);
        EXPECT_NEAR(x[1], lower1 == 0 ? 0.0 : -2.0, tolerance);
        EXPECT_NEAR(optimizer_->result.objective, quadratic(x.data()), 1e-12);
        EXPECT_NEAR(optimizer_->result.gradient[1], lower1 == 0 ? 7.0 : 0.0, 1e-4);
        ASSERT_EQ(optimizer_->secondDerivatives.order, 2);
        EXPECT_NEAR(second(0, 0), 2.0, 1e-4);
        EXPECT_NEAR(second(1, 0), 1.0, 1e-4);
        EXPECT_NEAR(second(1, 1), 4.0, 1e-4);
        EXPECT_GT(p.records, 0);
        EXPECT_EQ(optimizer_->counters.iterations, p.records);
        if (code == kOptimizerCodeNewtonRaphson && technique == kOptimizerTechniqueGradient &&
            lower1 < 0) {
          EXPECT_EQ(p.records, 1);
        }
      }
    }
  }
}

// Per routed code: a start that cannot be evaluated; an iteration limit of two on Rosenbrock's
// function (the search stops there, with the derivatives at its end); evaluations that fail
// beyond x0 = 5 on the way from a start far from the minimum (4, -2), stepped around.
TEST_F(OptimizerServiceTest, RoutedTechniquesReportAFailedStartALimitAndStepAroundFailures) {
  for (const uint8_t code : kRoutedCodes) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    techniqueCode_ = code;
    Problem failing{quadratic, quadraticGradient};
    failing.failures = -1;
    std::vector<double> x{0.5, 0.5};
    EXPECT_EQ(run(failing, kOptimizerTechniqueGradient, x, {-10, -10}, {10, 10}),
              kOptimizerStartFailed);

    Problem banana{rosenbrock, nullptr};
    x = {-1.2, 1.0};
    EXPECT_EQ(run(banana, kOptimizerTechniqueNoGradient, x, {-5, -5}, {5, 5}, 2.0),
              kOptimizerStoppedAtLimit);
    EXPECT_EQ(optimizer_->counters.iterations, 2.0);
    EXPECT_EQ(banana.records, 2);
    EXPECT_EQ(optimizer_->secondDerivatives.order, 2);
    EXPECT_LT(optimizer_->result.objective, rosenbrock(std::vector<double>{-1.2, 1.0}.data()));

    Problem walled{quadratic, quadraticGradient};
    walled.failBeyond = 5.0;
    x = {-9.0, 9.0};
    EXPECT_GE(run(walled, kOptimizerTechniqueGradient, x, {-10, -10}, {10, 10}), 0);
    EXPECT_NEAR(x[0], 4.0, 1e-5);
    EXPECT_NEAR(x[1], -2.0, 1e-5);
  }
  techniqueCode_ = 0;
}

// The quadratic's minimum (4, -2) lies beyond a wall at x0 = 3 past which the objective cannot be
// computed: each search ends against the wall, where the differences of the second derivatives
// step across it and fail. The run fails, and what it leaves in the caller's coordinates is the
// point the search ended at, where the objective is computable, not the last point it differenced
// (beyond the wall). Where along the wall each search stalls is its own affair.
TEST_F(OptimizerServiceTest, ASearchEndingAgainstAWallLeavesItsOwnPointWhenTheDifferencesFail) {
  std::vector<uint8_t> codes{0};
  codes.insert(codes.end(), std::begin(kRoutedCodes), std::end(kRoutedCodes));
  for (const uint8_t code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    techniqueCode_ = code;
    Problem walled{quadratic, quadraticGradient};
    walled.failBeyond = 3.0;
    std::vector<double> x{0.5, 0.5};
    const int32_t status = run(walled, kOptimizerTechniqueGradient, x, {-10, -10}, {10, 10});
    EXPECT_EQ(status, kOptimizerFailed);
    EXPECT_LE(x[0], 3.0);
    EXPECT_GT(x[0], 3.0 - 1e-3);
  }
  techniqueCode_ = 0;
}

// A variance v with the negative log-likelihood of 100 normal observations of mean square s,
// (100/2)(log v + s/v), beside (x1 - 2)^2: the minimum is v = s, x1 = 2, and
// d2f/dv2 = 50 (2s/v^3 - 1/v^2), 50/s^2 = 5e13 at the minimum for s = 1e-6. With relative steps
// the differences at v step by parts of v and give that value; without them the step of 1e-4
// reaches from the floor to a hundred times v. The trust region, Newton-Raphson and
// quasi-Newton searches run from v = 1 to v = s, six decades below, and give the second
// derivatives of the point they end at. (The double dogleg's spherical trust region shrinks
// to the scale of v and then moves x1 by that much per iteration: the server's double dogleg
// does not scale its variables.)
constexpr double kMeanSquare = 1e-6;
double varianceObjective(const double* x) {
  return 50.0 * (std::log(x[0]) + kMeanSquare / x[0]) + (x[1] - 2) * (x[1] - 2);
}
void varianceGradient(const double* x, double* out) {
  out[0] = 50.0 * (1.0 / x[0] - kMeanSquare / (x[0] * x[0]));
  out[1] = 2 * (x[1] - 2);
}
double varianceCurvature(double v) {
  return 50.0 * (2.0 * kMeanSquare / (v * v * v) - 1.0 / (v * v));
}

TEST_F(OptimizerServiceTest, RelativeStepsDifferentiateASmallVarianceOnItsOwnScale) {
  Problem p{varianceObjective, varianceGradient};
  std::vector<double> x{kMeanSquare, 2.0};
  const std::vector<double> lower{1e-8, -10}, upper{1e6, 10};
  const uint32_t flagWords[] = {kOptimizerFlagRelativeSteps, 0u};
  for (const uint32_t flags : flagWords) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    OptimizerOptions options{};
    options.technique = kOptimizerTechniqueGradient;
    options.flags = flags;
    options.paramCount = 2;
    options.coordinates = x.data();
    options.lower = lower.data();
    options.upper = upper.data();
    options.context = &p;
    optimizer_->methods->reset(optimizer_);
    optimizer_->callbacks = OptimizerCallbacks{objective, gradient, record};
    ASSERT_EQ(optimizer_->methods->applyOptions(optimizer_, &options, &optimizer_->options,
                                                optimizer_->methods),
              0);
    ASSERT_EQ(optimizer_->methods->evaluate(optimizer_), 0);
    const double relative = second(0, 0) / varianceCurvature(kMeanSquare) - 1.0;
    if (flags != 0)
      EXPECT_NEAR(relative, 0.0, 1e-6);
    else
      EXPECT_GT(std::fabs(relative), 0.5);
  }

  flags_ = kOptimizerFlagRelativeSteps;
  const uint8_t codes[] = {kOptimizerCodeTrustRegion, kOptimizerCodeNewtonRaphson,
                           kOptimizerCodeQuasiNewton};
  for (const uint8_t code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    techniqueCode_ = code;
    Problem q{varianceObjective, varianceGradient};
    x = {1.0, 0.0};
    EXPECT_GE(run(q, kOptimizerTechniqueGradient, x, lower, upper), 0);
    EXPECT_NEAR(x[0] / kMeanSquare, 1.0, 1e-7);
    EXPECT_NEAR(x[1], 2.0, 1e-6);
    EXPECT_NEAR(second(0, 0) / varianceCurvature(x[0]), 1.0, 1e-6);
    EXPECT_NEAR(second(1, 0), 0.0, 1e-3);
    EXPECT_NEAR(second(1, 1), 2.0, 1e-6);
  }
  flags_ = 0;
  techniqueCode_ = 0;
}

}  // namespace

namespace {

// A Rosenbrock valley whose every evaluation takes a millisecond: with a bound of 20 ms every
// search stops at its time limit after a small share of the evaluations a free search makes,
// with results from where it stopped; without the bound the same search converges.
double slowRosenbrock(const double* x) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return rosenbrock(x);
}

TEST_F(OptimizerServiceTest, TheTimeBoundStopsEverySearchAsItsLimitDoes) {
  std::vector<uint8_t> codes{0};  // the limited-memory search, then the routed ones
  codes.insert(codes.end(), std::begin(kRoutedCodes), std::end(kRoutedCodes));
  for (const uint8_t code : codes) {
    SCOPED_TRACE(testing::Message() << "code " << int(code));
    techniqueCode_ = code;
    maxSeconds_ = 0.0;
    Problem free{rosenbrock, nullptr};
    std::vector<double> x{-1.2, 1.0};
    EXPECT_GE(run(free, kOptimizerTechniqueNoGradient, x, {-5, -5}, {5, 5}), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    const double freeCalls = optimizer_->counters.functionCalls;

    maxSeconds_ = 0.02;
    Problem slow{slowRosenbrock, nullptr};
    x = {-1.2, 1.0};
    EXPECT_EQ(run(slow, kOptimizerTechniqueNoGradient, x, {-5, -5}, {5, 5}),
              kOptimizerStoppedAtLimit);
    // At most 20 evaluations fit in the bound, the final second derivatives (a dozen) after it.
    EXPECT_LT(optimizer_->counters.functionCalls, 0.5 * freeCalls);
    EXPECT_GT(std::fabs(x[0] - 1.0), 1e-3);
    EXPECT_EQ(optimizer_->secondDerivatives.order, 2);
    EXPECT_LE(optimizer_->result.objective, rosenbrock(std::vector<double>{-1.2, 1.0}.data()));
  }
}

}  // namespace

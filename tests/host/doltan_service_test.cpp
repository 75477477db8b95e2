// Tests of the optimizer service `vxdoltan`: bounded minima of a quadratic and of Rosenbrock's
// function with and without the caller's gradient, with both techniques, against their closed
// forms (minimum, gradient, inverse Hessian); minima on a bound; the derivative queries; option,
// array and result numbers; refused starting points; a failing start; the iteration limit; a
// multiple start; the log; variances on very different scales.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

struct Problem {
  Problem(double (*objective)(const double*), void (*gradient)(const double*, double*))
      : f(objective), g(gradient) {}
  double (*f)(const double* x);
  void (*g)(const double* x, double* out);
  bool failAll = false;
  int32_t calls = 0;
  std::vector<double> last;  // the point of the last evaluation
};

int32_t callback(void* context, const double* x, double* f, double* g) {
  auto* p = static_cast<Problem*>(context);
  ++p->calls;
  p->last.assign(x, x + 2);
  if (p->failAll) {
    if (f != nullptr) *f = kRtMissing;
    return 1;
  }
  if (f != nullptr) *f = p->f(x);
  if (g != nullptr) p->g(x, g);
  return 0;
}

// f = (x0 - 3)^2 + 2 (x1 + 1)^2 + x0 x1. Hessian H = [[2, 1], [1, 4]], det 7, free minimum
// H^{-1} (6, -4) = (4, -2), H^{-1} = [[4, -1], [-1, 2]] / 7; eigenvalues 3 -+ sqrt 2 with
// eigenvectors (1, 1 -+ sqrt 2): the first loads most on x0, the second on x1. With x1 >= 0 the
// minimum is (3, 0), where the gradient is (0, 7).
double quadratic(const double* x) {
  return (x[0] - 3) * (x[0] - 3) + 2 * (x[1] + 1) * (x[1] + 1) + x[0] * x[1];
}
void quadraticGradient(const double* x, double* out) {
  out[0] = 2 * (x[0] - 3) + x[1];
  out[1] = 4 * (x[1] + 1) + x[0];
}
// Rosenbrock: minimum (1, 1), Hessian [[802, -400], [-400, 200]] (det 400), inverse
// [[0.5, 1], [1, 2.005]]. With x0 <= 0.5 the minimum is (0.5, 0.25) (x1 = x0^2, then (1 - x0)^2
// falls up to the bound), gradient there (-400 x0 (x1 - x0^2) - 2 (1 - x0), 0) = (-1, 0).
double rosenbrock(const double* x) {
  return 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
}
void rosenbrockGradient(const double* x, double* out) {
  out[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
  out[1] = 200 * (x[1] - x[0] * x[0]);
}
// Two minima on [-2, 2] (the second coordinate is a plain parabola): (x0^2 - 1)^2 + 0.3 x0 is
// lowest near x0 = -1.04 and has a higher local minimum near x0 = 0.96.
double twoWells(const double* x) {
  return (x[0] * x[0] - 1) * (x[0] * x[0] - 1) + 0.3 * x[0] + x[1] * x[1];
}
void twoWellsGradient(const double* x, double* out) {
  out[0] = 4 * x[0] * (x[0] * x[0] - 1) + 0.3;
  out[1] = 2 * x[1];
}

// Minus the log likelihood of two variances, each from 100 normal observations with mean
// square S_i: f = 50 sum_i (log x_i + S_i / x_i), minimum x_i = S_i, second derivative
// 50 / S_i^2 there, so the inverse is diagonal with 2 S_i^2 / 100. With S_0 = 15000 the
// objective turns concave beyond 2 S_0, where its gradient is near 1e-4 while f is near 600;
// with S_1 = 4e-6 the gradient near a bound of 1e-8 is about 2e6.
constexpr double kMeanSquares[2] = {15000.0, 4e-6};
double twoVariances(const double* x) {
  return 50 * (std::log(x[0]) + kMeanSquares[0] / x[0] + std::log(x[1]) + kMeanSquares[1] / x[1]);
}
void twoVariancesGradient(const double* x, double* out) {
  for (int i = 0; i < 2; ++i) out[i] = 50 * (1 / x[i] - kMeanSquares[i] / (x[i] * x[i]));
}

// A small coordinate whose minimum lies far beyond its own size: f = 100 + 1e3 (x0 - 2e-3)^2 +
// (x1 - 1)^2, minimum 100 at (2e-3, 1). From x0 = 1.5e-8 (a bound of 1e-8 just below) the
// gradient -4 is 6e-10 of f once taken on x0's own scale, as if the search had converged there.
double smallFarMinimum(const double* x) {
  return 100 + 1e3 * (x[0] - 2e-3) * (x[0] - 2e-3) + (x[1] - 1) * (x[1] - 1);
}
void smallFarMinimumGradient(const double* x, double* out) {
  out[0] = 2e3 * (x[0] - 2e-3);
  out[1] = 2 * (x[1] - 1);
}

struct RecordingLog {
  DoltanLogHandler table{};
  std::vector<std::pair<int32_t, std::u16string>> lines;
};

int32_t recordFormat(DoltanLogHandler* handler, int32_t kind, const char16_t* format,
                     int64_t length, ...) {
  auto* log = reinterpret_cast<RecordingLog*>(handler);
  EXPECT_EQ(std::u16string(format, size_t(length)), u"%.*S");
  va_list args;
  va_start(args, length);
  const int size = va_arg(args, int);
  const char16_t* text = va_arg(args, const char16_t*);
  va_end(args);
  log->lines.emplace_back(kind, std::u16string(text, size_t(size)));
  return 0;
}

class DoltanServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = hostLoadService<DoltanService>(services_, kHostDoltanService, nullptr);
    ASSERT_NE(service_, nullptr);
    instance_ = service_->createInstance(service_, kDoltanModeMinimize, nullptr);
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    service_->destroyInstance(service_, instance_);
    service_->release(service_);
    HostTest::TearDown();
  }

  // Defines the problem (with the caller's gradient when `gradient`), sets the start, runs.
  int32_t solve(Problem& p, bool gradient, std::vector<double> lower, std::vector<double> upper,
                std::vector<double> start) {
    EXPECT_EQ(service_->defineProblem(
                  instance_, 2, 1,
                  gradient ? kDoltanGivesObjective | kDoltanGivesGradient : kDoltanGivesObjective,
                  lower.data(), upper.data()),
              0);
    EXPECT_EQ(service_->setObjective(instance_, callback, &p), 0);
    EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, start.data(), 2), 0);
    return service_->run(instance_);
  }
  int32_t result(int32_t number) {
    int32_t value = -1;
    EXPECT_EQ(service_->integerResult(instance_, number, &value), 0);
    return value;
  }
  std::vector<double> solution() {
    std::vector<double> x(2);
    EXPECT_EQ(service_->getArray(instance_, kDoltanArraySolution, x.data(), 2), 0);
    return x;
  }
  std::vector<double> gradient() {
    std::vector<double> g(2);
    EXPECT_EQ(service_->fetchGradient(instance_, g.data(), 2), 0);
    return g;
  }
  static bool converged(int32_t code) {
    return code == kDoltanConvergedGradient || code == kDoltanConvergedFunction ||
           code == kDoltanConvergedStep;
  }

  DoltanService* service_ = nullptr;
  DoltanInstance* instance_ = nullptr;
};

TEST_F(DoltanServiceTest, QuadraticMinimumGradientAndInverseHessianInClosedForm) {
  for (const int32_t technique : {kDoltanTechniqueQuasiNewton, kDoltanTechniqueTruncatedNewton}) {
    for (const bool analytic : {true, false}) {
      SCOPED_TRACE(testing::Message() << "technique " << technique << " analytic " << analytic);
      Problem p{quadratic, quadraticGradient};
      ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionTechnique, technique), 0);
      ASSERT_EQ(solve(p, analytic, {-10, -10}, {10, 10}, {0, 0}), 0);
      EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
      EXPECT_GT(result(kDoltanResultIterations), 0);
      EXPECT_GT(result(kDoltanResultFunctionCalls), 0);
      const std::vector<double> x = solution();
      EXPECT_NEAR(x[0], 4.0, 1e-5);
      EXPECT_NEAR(x[1], -2.0, 1e-5);
      const std::vector<double> g = gradient();
      EXPECT_NEAR(g[0], 0.0, 1e-5);
      EXPECT_NEAR(g[1], 0.0, 1e-5);
      double covariance[3] = {};
      ASSERT_EQ(service_->fetchCovariance(instance_, covariance, 2), 0);
      EXPECT_NEAR(covariance[0], 4.0 / 7.0, 1e-6);
      EXPECT_NEAR(covariance[1], -1.0 / 7.0, 1e-6);
      EXPECT_NEAR(covariance[2], 2.0 / 7.0, 1e-6);
      // What the caller's callback keeps belongs to the solution: it was evaluated there last.
      EXPECT_EQ(p.last, x);
    }
  }
}

TEST_F(DoltanServiceTest, RosenbrockFreeAndAgainstABound) {
  for (const int32_t technique : {kDoltanTechniqueQuasiNewton, kDoltanTechniqueTruncatedNewton})
    for (const bool analytic : {true, false}) {
      SCOPED_TRACE(testing::Message() << "technique " << technique << " analytic " << analytic);
      ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionTechnique, technique), 0);
      Problem p{rosenbrock, rosenbrockGradient};
      ASSERT_EQ(solve(p, analytic, {-5, -5}, {5, 5}, {-1.2, 1.0}), 0);
      EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
      std::vector<double> x = solution();
      EXPECT_NEAR(x[0], 1.0, 1e-4);
      EXPECT_NEAR(x[1], 1.0, 2e-4);
      double covariance[3] = {};
      ASSERT_EQ(service_->fetchCovariance(instance_, covariance, 2), 0);
      EXPECT_NEAR(covariance[0], 0.5, 5e-3);
      EXPECT_NEAR(covariance[1], 1.0, 1e-2);
      EXPECT_NEAR(covariance[2], 2.005, 2e-2);

      ASSERT_EQ(solve(p, analytic, {-5, -5}, {0.5, 5}, {-1.2, 1.0}), 0);
      EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
      x = solution();
      EXPECT_DOUBLE_EQ(x[0], 0.5);
      EXPECT_NEAR(x[1], 0.25, 1e-5);
      const std::vector<double> g = gradient();
      EXPECT_NEAR(g[0], -1.0, 1e-4);
      EXPECT_NEAR(g[1], 0.0, 1e-4);
    }
}

// Coordinates far from 1: the search neither stops where the gradient is merely small against
// the objective nor loses itself after a first step of the gradient's size, and the inverse of
// the second derivatives is formed on each coordinate's own scale.
TEST_F(DoltanServiceTest, VariancesOnVeryDifferentScalesReachTheirMinimumAndItsCurvature) {
  for (const int32_t technique : {kDoltanTechniqueQuasiNewton, kDoltanTechniqueTruncatedNewton})
    for (const bool analytic : {true, false})
      for (const double start : {1.0, 150000.0}) {
        SCOPED_TRACE(testing::Message() << "technique " << technique << " analytic " << analytic
                                        << " start " << start);
        ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionTechnique, technique), 0);
        Problem p{twoVariances, twoVariancesGradient};
        ASSERT_EQ(solve(p, analytic, {1.053671212772351e-8, 1.053671212772351e-8},
                        {HUGE_VAL, HUGE_VAL}, {start, 1.0}),
                  0);
        EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
        const std::vector<double> x = solution();
        EXPECT_NEAR(x[0], kMeanSquares[0], 1e-3 * kMeanSquares[0]);
        EXPECT_NEAR(x[1], kMeanSquares[1], 1e-3 * kMeanSquares[1]);
        double covariance[3] = {};
        ASSERT_EQ(service_->fetchCovariance(instance_, covariance, 2), 0);
        const double v0 = 2 * kMeanSquares[0] * kMeanSquares[0] / 100;
        const double v1 = 2 * kMeanSquares[1] * kMeanSquares[1] / 100;
        EXPECT_NEAR(covariance[0], v0, 1e-2 * v0);
        EXPECT_NEAR(covariance[1], 0.0, 1e-6 * std::sqrt(v0 * v1));
        EXPECT_NEAR(covariance[2], v1, 1e-2 * v1);
      }
}

// The gradient test takes a coordinate below 1 on the unit scale: a search from a small
// coordinate whose objective still falls steeply as it grows goes on to the minimum.
TEST_F(DoltanServiceTest, ASmallCoordinateFarFromItsMinimumIsNotTakenForConverged) {
  for (const int32_t technique : {kDoltanTechniqueQuasiNewton, kDoltanTechniqueTruncatedNewton})
    for (const bool analytic : {true, false}) {
      SCOPED_TRACE(testing::Message() << "technique " << technique << " analytic " << analytic);
      ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionTechnique, technique), 0);
      Problem p{smallFarMinimum, smallFarMinimumGradient};
      ASSERT_EQ(solve(p, analytic, {1e-8, -10}, {1, 10}, {1.5e-8, 1}), 0);
      EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
      const std::vector<double> x = solution();
      EXPECT_NEAR(x[0], 2e-3, 1e-6);
      EXPECT_NEAR(x[1], 1.0, 1e-4);
    }
}

TEST_F(DoltanServiceTest, QueriesGiveBoundSidesGradientsEigenvaluesAndCurvatures) {
  Problem p{quadratic, quadraticGradient};
  int32_t count = -1;
  double first[2] = {}, second[2] = {};
  int32_t flags[2] = {};
  // Nothing to query before a problem and a point exist.
  EXPECT_EQ(service_->query(instance_, 2, kRtMissing, &count, first, second, flags),
            kDoltanNotAvailable);
  ASSERT_EQ(solve(p, false, {-10, 0}, {10, 10}, {1, 1}), 0);
  const std::vector<double> x = solution();
  EXPECT_NEAR(x[0], 3.0, 1e-5);
  EXPECT_DOUBLE_EQ(x[1], 0.0);

  ASSERT_EQ(service_->query(instance_, 2, kRtMissing, &count, first, second, flags), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first[0], x[0]);
  EXPECT_EQ(first[1], x[1]);
  EXPECT_NEAR(second[0], 0.0, 1e-5);
  EXPECT_NEAR(second[1], 7.0, 1e-5);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], -1);
  EXPECT_EQ(p.last, x);

  // Differences of differenced gradients, one-sided on the bound: about 1e-6 from the truth.
  ASSERT_EQ(service_->query(instance_, 3, kRtMissing, &count, first, second, flags), 0);
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(first[0], 3.0 - std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(first[1], 3.0 + std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(second[0], 2.0, 1e-5);
  EXPECT_NEAR(second[1], 4.0, 1e-5);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(p.last, x);

  // Without a run the query is made at the start.
  ASSERT_EQ(service_->defineProblem(instance_, 2, 1, 3, nullptr, nullptr), 0);
  const double start[2] = {1.0, 2.0};
  ASSERT_EQ(service_->setArray(instance_, kDoltanArrayStart, start, 2), 0);
  ASSERT_EQ(service_->query(instance_, 2, kRtMissing, &count, first, second, flags), 0);
  EXPECT_EQ(second[0], 2 * (1.0 - 3) + 2.0);
  EXPECT_EQ(second[1], 4 * (2.0 + 1) + 1.0);
  EXPECT_EQ(service_->query(instance_, 4, kRtMissing, &count, first, second, flags),
            kDoltanRefused);
}

TEST_F(DoltanServiceTest, OptionArrayAndResultNumbers) {
  struct Case {
    int32_t number, value, status;
  };
  const Case cases[] = {
      {kDoltanOptionMaxIterations, 0, 0},
      {kDoltanOptionMaxIterations, -1, kDoltanRefused},
      {kDoltanOptionHistory, 1, 0},
      {kDoltanOptionHistory, 2, kDoltanRefused},
      {kDoltanOptionTechnique, 11, 0},
      {kDoltanOptionTechnique, 10, 0},
      {kDoltanOptionTechnique, 9, kDoltanRefused},
      {kDoltanOptionTechnique, 12, kDoltanRefused},
      {kDoltanOptionUpdateMemory, 3, 0},
      {kDoltanOptionUpdateMemory, 0, kDoltanRefused},
      {kDoltanOptionMultiStart, 1, 0},
      {kDoltanOptionMultiStart, 0, 0},
      {kDoltanOptionStartCount, 8, 0},
      {kDoltanOptionStartCount, 1, kDoltanRefused},
      {111, 1, kDoltanRefused},
      {130, 1, kDoltanRefused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(service_->setIntegerOption(instance_, c.number, c.value), c.status)
        << c.number << " = " << c.value;
  int32_t value = 0;
  double x[2] = {};
  EXPECT_EQ(service_->integerResult(instance_, kDoltanResultConvergence, &value),
            kDoltanNotAvailable);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, x, 2), kDoltanNotAvailable);
  EXPECT_EQ(service_->run(instance_), kDoltanNotAvailable);  // no problem
  ASSERT_EQ(service_->defineProblem(instance_, 2, 1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(service_->run(instance_), kDoltanNotAvailable);  // no callback
  EXPECT_EQ(service_->getArray(instance_, kDoltanArraySolution, x, 2), kDoltanNotAvailable);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArraySolution, x, 2), kDoltanRefused);
  EXPECT_EQ(service_->getArray(instance_, 201, x, 2), kDoltanRefused);
  EXPECT_EQ(service_->fetchGradient(instance_, x, 2), kDoltanNotAvailable);

  Problem p{quadratic, quadraticGradient};
  ASSERT_EQ(solve(p, true, {-10, -10}, {10, 10}, {0, 0}), 0);
  EXPECT_EQ(service_->integerResult(instance_, 131, &value), kDoltanRefused);
  EXPECT_EQ(service_->getArray(instance_, kDoltanArraySolution, x, 3), kDoltanRefused);
  // Problems the service refuses.
  const double lower[2] = {1, 0}, upper[2] = {0, 1};
  EXPECT_EQ(service_->defineProblem(instance_, 2, 1, 3, lower, upper), kDoltanRefused);
  EXPECT_EQ(service_->defineProblem(instance_, 0, 1, 3, nullptr, nullptr), kDoltanRefused);
  EXPECT_EQ(service_->defineProblem(instance_, 2, 2, 3, nullptr, nullptr), kDoltanRefused);
  EXPECT_EQ(service_->defineProblem(instance_, 2, 1, 2, nullptr, nullptr), kDoltanRefused);
  EXPECT_EQ(service_->createInstance(service_, 1, nullptr), nullptr);
  EXPECT_EQ(service_->run(nullptr), kDoltanRefused);
}

TEST_F(DoltanServiceTest, ARefusedStartingPointLeavesTheGivenOne) {
  const double lower[2] = {-1, -1}, upper[2] = {1, 1};
  ASSERT_EQ(service_->defineProblem(instance_, 2, 1, 3, lower, upper), 0);
  const double good[2] = {0.5, -0.5};
  ASSERT_EQ(service_->setArray(instance_, kDoltanArrayStart, good, 2), 0);
  const double outside[2] = {0.5, 1.5}, notFinite[2] = {NAN, 0}, missing[2] = {0, kRtMissing};
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, outside, 2), kDoltanRefused);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, notFinite, 2), kDoltanRefused);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, missing, 2), kDoltanRefused);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, good, 1), kDoltanRefused);
  EXPECT_EQ(service_->setArray(instance_, kDoltanArrayStart, nullptr, 2), kDoltanRefused);
  double kept[2] = {};
  ASSERT_EQ(service_->getArray(instance_, kDoltanArrayStart, kept, 2), 0);
  EXPECT_EQ(kept[0], 0.5);
  EXPECT_EQ(kept[1], -0.5);
}

TEST_F(DoltanServiceTest, AFailingStartAndTheIterationLimitStillGiveResults) {
  Problem failing{quadratic, quadraticGradient};
  failing.failAll = true;
  ASSERT_EQ(solve(failing, true, {-10, -10}, {10, 10}, {1, 2}), 0);
  EXPECT_EQ(result(kDoltanResultConvergence), kDoltanStartFailed);
  EXPECT_EQ(solution(), (std::vector<double>{1, 2}));
  double g[2] = {}, covariance[3] = {};
  EXPECT_EQ(service_->fetchGradient(instance_, g, 2), kDoltanEvaluationFailed);
  EXPECT_EQ(service_->fetchCovariance(instance_, covariance, 2), kDoltanEvaluationFailed);

  Problem p{rosenbrock, rosenbrockGradient};
  ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionMaxIterations, 2), 0);
  ASSERT_EQ(solve(p, true, {-5, -5}, {5, 5}, {-1.2, 1.0}), 0);
  EXPECT_EQ(result(kDoltanResultConvergence), kDoltanIterationLimit);
  EXPECT_EQ(result(kDoltanResultIterations), 2);
  EXPECT_LT(rosenbrock(solution().data()), rosenbrock(std::vector<double>{-1.2, 1.0}.data()));
}

TEST_F(DoltanServiceTest, AMultipleStartFindsTheLowerOfTwoMinima) {
  Problem p{twoWells, twoWellsGradient};
  ASSERT_EQ(solve(p, true, {-2, -2}, {2, 2}, {0.9, 0.5}), 0);
  EXPECT_GT(solution()[0], 0.0);  // one search stays in the well it starts in
  ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionMultiStart, 1), 0);
  ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionStartCount, 8), 0);
  ASSERT_EQ(solve(p, true, {-2, -2}, {2, 2}, {0.9, 0.5}), 0);
  EXPECT_TRUE(converged(result(kDoltanResultConvergence)));
  const std::vector<double> x = solution();
  // 4 x (x^2 - 1) + 0.3 = 0 has its lowest root at -1.0363 (Newton from -1).
  EXPECT_NEAR(x[0], -1.0363, 1e-3);
  EXPECT_NEAR(x[1], 0.0, 1e-5);
}

TEST_F(DoltanServiceTest, TheLogGetsIterationLinesWithTheHistoryAndASummary) {
  RecordingLog log;
  log.table.messageByFormat = recordFormat;
  EXPECT_EQ(service_->attachLog(instance_, nullptr), kDoltanRefused);
  DoltanLogHandler empty{};
  EXPECT_EQ(service_->attachLog(instance_, &empty), kDoltanRefused);
  ASSERT_EQ(service_->attachLog(instance_, &log.table), 0);
  Problem p{quadratic, quadraticGradient};
  ASSERT_EQ(solve(p, true, {-10, -10}, {10, 10}, {0, 0}), 0);
  ASSERT_EQ(log.lines.size(), 1u);  // the summary alone
  EXPECT_EQ(log.lines[0].first, 101);
  EXPECT_NE(log.lines[0].second.find(u"converged"), std::u16string::npos);

  log.lines.clear();
  ASSERT_EQ(service_->setIntegerOption(instance_, kDoltanOptionHistory, 1), 0);
  ASSERT_EQ(solve(p, true, {-10, -10}, {10, 10}, {0, 0}), 0);
  const int32_t iterations = result(kDoltanResultIterations);
  ASSERT_EQ(log.lines.size(), size_t(iterations) + 1);
  for (int32_t i = 0; i < iterations; ++i) {
    EXPECT_EQ(log.lines[size_t(i)].first, 100);
    EXPECT_EQ(log.lines[size_t(i)].second.rfind(
                  u"Iteration " + host::toUtf16(std::to_string(i + 1)) + u":", 0),
              0u);
  }
  EXPECT_EQ(log.lines.back().first, 101);

  log.lines.clear();
  ASSERT_EQ(service_->detachLog(instance_), 0);
  ASSERT_EQ(solve(p, true, {-10, -10}, {10, 10}, {0, 0}), 0);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace

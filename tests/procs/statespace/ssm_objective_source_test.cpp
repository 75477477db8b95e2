// The optimizers' callbacks over an objective source: the gradient by the coordinates (the run's
// gradient pass, then the chain rule), what a failed pass leaves, and the call counts.
#include <gtest/gtest.h>

#include <cstdint>

#include "procs/statespace/optimization/objective_source.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

// f(x) = x0^2 + 3 x1 with the gradient (2 x0, 3); the chain rule of a coordinate u0 with
// x0 = 2 u0 doubles the first element. The pass fails with `status` when it is not 0.
struct Quadratic {
  double x[2] = {1.5, -2.0};
  int32_t status = 0;
  int32_t chained = 0;
};

SspObjectiveSource sourceOf(Quadratic& q) {
  SspObjectiveSource s;
  s.model = &q;
  s.value = [](void* m, double* f) {
    const auto& q = *static_cast<Quadratic*>(m);
    *f = q.x[0] * q.x[0] + 3.0 * q.x[1];
    return 0;
  };
  s.gradient = [](void* m, double* f, double* g) {
    const auto& q = *static_cast<Quadratic*>(m);
    *f = q.x[0] * q.x[0] + 3.0 * q.x[1];
    g[0] = 2.0 * q.x[0];
    g[1] = 3.0;
    return q.status;
  };
  s.chainRule = [](void* m, double* g) {
    ++static_cast<Quadratic*>(m)->chained;
    g[0] *= 2.0;
  };
  s.parms = q.x;
  s.parmCount = 2;
  return s;
}

TEST(SspObjectiveSource, TheGradientIsChainedOnlyAfterAPassThatSucceeds) {
  const struct {
    int32_t status;
    double f, g0;
    int32_t chained;
  } cases[] = {
      // At x = (1.5, -2): f = 2.25 - 6, g = (3, 3), chained (6, 3).
      {0, -3.75, 6.0, 1},
      {7, kRtMissing, 3.0, 0},
  };
  for (const auto& k : cases) {
    Quadratic q;
    q.status = k.status;
    double f = 0.0, g[2] = {0.0, 0.0};
    EXPECT_EQ(sspSourceGradient(sourceOf(q), &f, g), k.status);
    EXPECT_EQ(rtIsMissing(f), rtIsMissing(k.f));
    if (!rtIsMissing(k.f)) {
      EXPECT_DOUBLE_EQ(f, k.f);
    }
    EXPECT_DOUBLE_EQ(g[0], k.g0);
    EXPECT_EQ(q.chained, k.chained);
  }
}

TEST(SspObjectiveSource, TheCallbacksEvaluateAtTheirPointAndCountTheirCalls) {
  Quadratic q;
  const SspObjectiveSource source = sourceOf(q);
  // The second service: x is written into the parameters first.
  const double x[2] = {0.5, 1.0};
  double f = 0.0, g[2] = {0.0, 0.0};
  EXPECT_EQ(sspSourceAt(source, x, &f, nullptr), 0);
  EXPECT_DOUBLE_EQ(f, 3.25);
  EXPECT_EQ(q.chained, 0);
  EXPECT_EQ(sspSourceAt(source, x, nullptr, g), 0);
  EXPECT_DOUBLE_EQ(g[0], 2.0);
  EXPECT_DOUBLE_EQ(g[1], 3.0);
  // The first service keeps the value and the calls in its own object.
  OptimizerObject optimizer{};
  double gradient[2] = {0.0, 0.0};
  double current = 0.0;
  optimizer.result.gradient = gradient;
  optimizer.counters.currentObjective = &current;
  EXPECT_EQ(sspSourceValueGrad(source, &optimizer), 0);
  EXPECT_DOUBLE_EQ(optimizer.result.objective, 3.25);
  EXPECT_DOUBLE_EQ(current, 3.25);
  EXPECT_DOUBLE_EQ(gradient[0], 2.0);
  EXPECT_EQ(optimizer.counters.functionCalls, 1);
  EXPECT_EQ(optimizer.counters.gradientCalls, 1);
  q.status = 4;
  EXPECT_EQ(sspSourceValueGrad(source, &optimizer), 1);
  EXPECT_TRUE(rtIsMissing(optimizer.result.objective));
  EXPECT_TRUE(rtIsMissing(current));
  EXPECT_EQ(optimizer.counters.functionCalls, 1);
  EXPECT_EQ(optimizer.counters.gradientCalls, 1);
}

}  // namespace

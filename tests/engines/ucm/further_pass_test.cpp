// The further estimation pass of a UCM fit through `vxdoltan` on the local level model of the
// Nile series: it leaves the estimates as they are, its evaluation callback gives the objective
// callback's value, and its blocks hold the coordinates, gradients, curvatures and eigenvalues
// at the start and at the estimates, checked against central differences of the objective
// computed here (the eigenvalues of a 2 x 2 matrix in closed form). Without `vxdoltan` the fit
// is the fit without the pass. Nothing in the model description asks for the pass yet: these
// tests set the request.
#include "engines/ucm/further_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/optimizer_handoff.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucm_model_fixture.h"

namespace {

const std::string kLocalLevel = R"(<UCMSpec version="1" name="m"><Irregular/><Level/></UCMSpec>)";

class UcmFurtherPassTest : public ucmtest::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    spanOf(test_support::exampleSeries("nile.csv"));
  }

  UcmEstimates fit(int32_t furtherPass) {
    UcmEstimates e{};
    UcmDescription* d = describe(kLocalLevel);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return e;
    EXPECT_EQ(
        ucmEstimate(span_, *d, pool_, optimizer_, nullptr, UcmEstimateRequest{furtherPass, 0}, &e),
        0);
    return e;
  }

  // The model built for estimation (retry 1: every variance estimated, no profiled scale).
  UcmStateSpace* build(int32_t retry) {
    UcmDescription* d = describe(kLocalLevel);
    if (d == nullptr) return nullptr;
    description_ = d;
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmBuildStateSpace(span_, d->ucm, pool_, *s, retry), 0);
    return s;
  }

  // The objective through the evaluation callback at x.
  static double objective(UcmStateSpace& s, std::vector<double> x) {
    double f = kRtMissing;
    EXPECT_EQ(ucmOptEvaluate(&s, x.data(), &f, nullptr), 0);
    return f;
  }
  // Central differences of the objective: the gradient (step h) and the matrix of second
  // derivatives (step H), element (i, j) at i * k + j.
  static std::vector<double> gradientAt(UcmStateSpace& s, const std::vector<double>& x, double h) {
    std::vector<double> g(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      std::vector<double> up = x, down = x;
      up[i] += h;
      down[i] -= h;
      g[i] = (objective(s, up) - objective(s, down)) / (2 * h);
    }
    return g;
  }
  static std::vector<double> hessianAt(UcmStateSpace& s, const std::vector<double>& x, double H) {
    const size_t k = x.size();
    std::vector<double> h(k * k);
    const double f0 = objective(s, x);
    for (size_t i = 0; i < k; ++i)
      for (size_t j = 0; j < k; ++j) {
        auto at = [&](double di, double dj) {
          std::vector<double> p = x;
          p[i] += di;
          p[j] += dj;
          return objective(s, p);
        };
        h[i * k + j] = i == j ? (at(H, 0) - 2 * f0 + at(-H, 0)) / (H * H)
                              : (at(H, H) - at(H, -H) - at(-H, H) + at(-H, -H)) / (4 * H * H);
      }
    return h;
  }

  UcmDescription* description_ = nullptr;
};

TEST_F(UcmFurtherPassTest, ThePassLeavesTheEstimatesAndRecordsTheDerivativesAroundTheSearch) {
  const UcmEstimates plain = fit(0);
  const UcmEstimates refined = fit(1);
  ASSERT_EQ(plain.paramCount, 2);
  ASSERT_EQ(refined.paramCount, 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(refined.estimates[i], plain.estimates[i], 1e-9 * plain.estimates[i]);
    EXPECT_NEAR(refined.standardErrors[i], plain.standardErrors[i], 1e-7 * plain.standardErrors[i]);
  }
  EXPECT_NEAR(refined.logLikelihood, plain.logLikelihood, 1e-9);
  EXPECT_NEAR(refined.scale, plain.scale, 1e-9 * plain.scale);
  EXPECT_EQ(plain.furtherPass->requested, 0);
  EXPECT_EQ(plain.furtherPass->passes, 0);

  // The search profiled the scale: one coordinate, the level's variance ratio.
  const UcmFurtherPass& pass = *refined.furtherPass;
  ASSERT_EQ(pass.requested, 1);
  ASSERT_EQ(pass.paramCount, 1);
  EXPECT_EQ(pass.passes, 2);
  EXPECT_EQ(pass.startCriterion, 1e-6);  // the engine's default gradient criterion
  EXPECT_EQ(pass.endObjective, refined.run.objective);
  EXPECT_LE(pass.endProjectedGradient, 1e-4);

  UcmStateSpace* s = build(0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->model.paramCount, 1);
  for (const bool after : {false, true}) {
    SCOPED_TRACE(after ? "after the search" : "before it");
    const double x = pass.points[after ? 1 : 0];
    const UcmFurtherPassBlock& curvature =
        pass.blocks[after ? kUcmFurtherAfterCurvature : kUcmFurtherBeforeCurvature];
    const UcmFurtherPassBlock& gradient =
        pass.blocks[after ? kUcmFurtherAfterGradient : kUcmFurtherBeforeGradient];
    ASSERT_EQ(gradient.count, 1);
    ASSERT_EQ(curvature.count, 1);
    EXPECT_EQ(gradient.values[0], x);
    EXPECT_EQ(gradient.flags[0], 0);
    const double g = gradientAt(*s, {x}, 1e-5)[0];
    EXPECT_NEAR(gradient.values[1], g, 1e-5 * std::max(1.0, std::fabs(g)));
    const double second = hessianAt(*s, {x}, 1e-3)[0];
    EXPECT_NEAR(curvature.values[0], second, 1e-3 * second);  // the one eigenvalue
    EXPECT_NEAR(curvature.values[1], second, 1e-3 * second);  // the diagonal
    EXPECT_EQ(curvature.flags[0], 0);
  }
  // The search started elsewhere and ended at the estimates, where the gradient vanishes.
  EXPECT_NE(pass.points[0], pass.points[1]);
  EXPECT_NEAR(pass.blocks[kUcmFurtherAfterGradient].values[1], 0.0, 1e-4);
  EXPECT_EQ(pass.weakCoordinates[0], 0);
}

// Two coordinates (both variances, no profiled scale), the request set in the state-space
// record and the optimizer run directly.
TEST_F(UcmFurtherPassTest, TwoCoordinatesEigenvaluesAgainstTheClosedForm) {
  UcmStateSpace* s = build(1);
  ASSERT_NE(s, nullptr);
  const int32_t k = s->model.paramCount;
  ASSERT_EQ(k, 2);
  s->furtherPass.requested = 1;
  ASSERT_EQ(ucmAllocFurtherPass(s->furtherPass, k, pool_), 0);
  UcmOptimizerRun run{};
  ASSERT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
  const std::vector<double> x(s->model.freeParams, s->model.freeParams + k);
  const UcmFurtherPass& pass = s->furtherPass;
  EXPECT_EQ(pass.points[2], x[0]);
  EXPECT_EQ(pass.points[3], x[1]);
  const UcmFurtherPassBlock& gradient = pass.blocks[kUcmFurtherAfterGradient];
  const UcmFurtherPassBlock& curvature = pass.blocks[kUcmFurtherAfterCurvature];
  ASSERT_EQ(gradient.count, 2);
  ASSERT_EQ(curvature.count, 2);
  const std::vector<double> g = gradientAt(*s, x, 1e-5);
  const std::vector<double> H = hessianAt(*s, x, 1e-3);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(gradient.values[i], x[size_t(i)]);
    EXPECT_NEAR(gradient.values[k + i], g[size_t(i)], 1e-5);
    EXPECT_EQ(gradient.flags[i], 0);
    EXPECT_NEAR(curvature.values[k + i], H[size_t(i) * 3], 1e-3 * H[size_t(i) * 3]);
  }
  // The eigenvalues of [[a, b], [b, c]]: (a + c) / 2 -+ sqrt(((a - c) / 2)^2 + b^2); the
  // eigenvector of each loads most on the coordinate whose diagonal it lies nearer.
  const double a = H[0], b = 0.5 * (H[1] + H[2]), c = H[3];
  const double mean = 0.5 * (a + c), radius = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  EXPECT_NEAR(curvature.values[0], mean - radius, 2e-3 * (mean - radius));
  EXPECT_NEAR(curvature.values[1], mean + radius, 1e-3 * (mean + radius));
  EXPECT_GT(curvature.values[0], 0.0);
  // Eigenvector (b, lambda - a): for the smaller one |lambda - a| against |b| decides.
  const double lower = mean - radius;
  EXPECT_EQ(curvature.flags[0], std::fabs(b) >= std::fabs(lower - a) ? 0 : 1);
  EXPECT_EQ(curvature.flags[1], 1 - curvature.flags[0]);
  EXPECT_EQ(pass.weakCoordinates[0], 0);
  EXPECT_EQ(pass.weakCoordinates[1], 0);
  // After the pass the model holds the estimates: the objective there is the run's.
  EXPECT_EQ(objective(*s, x), run.objective);
}

TEST_F(UcmFurtherPassTest, TheEvaluationCallbackGivesTheObjectiveCallbacksValue) {
  UcmStateSpace* s = build(0);
  ASSERT_NE(s, nullptr);
  const int32_t k = s->model.paramCount;
  // The optimizer's evaluate method calls the objective callback at the coordinates last.
  UcmOptimizerRun run{};
  ASSERT_EQ(ucmEvaluateAtOptimum(*s, description_->ucm, optimizer_, pool_, &run), 0);
  std::vector<double> x(s->model.freeParams, s->model.freeParams + k);
  double f = 0.0;
  ASSERT_EQ(ucmOptEvaluate(s, x.data(), &f, nullptr), 0);
  EXPECT_EQ(f, run.objective);
  std::vector<double> g(static_cast<size_t>(k));
  double withGradient = 0.0;
  ASSERT_EQ(ucmOptEvaluate(s, x.data(), &withGradient, g.data()), 0);
  EXPECT_NEAR(withGradient, run.objective, 1e-10 * std::fabs(run.objective));
  const std::vector<double> differenced = gradientAt(*s, x, 1e-5);
  for (int32_t i = 0; i < k; ++i)
    EXPECT_NEAR(g[size_t(i)], differenced[size_t(i)], 1e-5 * std::max(1.0, std::fabs(g[i])));
  // Without an objective slot the gradient alone is given.
  std::vector<double> alone(static_cast<size_t>(k));
  ASSERT_EQ(ucmOptEvaluate(s, x.data(), nullptr, alone.data()), 0);
  EXPECT_EQ(alone, g);
}

TEST_F(UcmFurtherPassTest, WithoutTheServiceTheFitIsTheFitWithoutThePass) {
  const UcmEstimates plain = fit(0);
  host_->registerSibling("vxdoltan",
                         [](HostServices*, HostMessageSink*) -> void* { return nullptr; });
  const UcmEstimates refined = fit(1);
  ASSERT_EQ(refined.paramCount, plain.paramCount);
  for (int32_t i = 0; i < plain.paramCount; ++i) {
    EXPECT_EQ(refined.estimates[i], plain.estimates[i]);
    EXPECT_EQ(refined.standardErrors[i], plain.standardErrors[i]);
  }
  EXPECT_EQ(refined.logLikelihood, plain.logLikelihood);
  EXPECT_EQ(refined.run.iterations, plain.run.iterations);
  const UcmFurtherPass& pass = *refined.furtherPass;
  EXPECT_EQ(pass.requested, 1);
  EXPECT_EQ(pass.passes, 0);
  for (const UcmFurtherPassBlock& block : pass.blocks) EXPECT_EQ(block.count, 0);
}

}  // namespace

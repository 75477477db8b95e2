// The adjoint gradient on small trend models through the filter binding: one filter and one
// smoothing pass must give the derivative of the objective that central differences of the
// objective give (the objective itself is checked against statsmodels in the likelihood
// tests), and the same gradient as the sensitivity pass of a twin model without the adjoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "procs/statespace/likelihood/adjoint_gradient.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/objective.h"
#include "procs/statespace/likelihood/objective_pass.h"
#include "runtime/missing.h"
#include "ssm_engine_fixture.h"
#include "statespace/filter_workspace.h"

namespace ssm_adjoint_test {
namespace {

using ssm_engine_test::centralDifferences;
using ssm_engine_test::kNile;
using ssm_engine_test::TrendModel;
using ssm_test::kMissing;

// A short trending series with a missing value inside.
std::vector<double> shortSeries() {
  std::vector<double> y = {2.1, 2.9, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1, 13.6};
  y[4] = kMissing;
  return y;
}

struct Config {
  const char* name;
  std::vector<double> y;
  int32_t trendKind;
  // nullopt: estimated.
  std::optional<double> level, slope, irregular;
  std::vector<std::vector<double>> points;  // parameter values to check at
};

void configure(TrendModel& model, const Config& k, int32_t useAdjoint) {
  model.trendKind = k.trendKind;
  model.levelVariance = k.level;
  model.slopeVariance = k.slope;
  model.irregularVariance = k.irregular;
  model.context().estimation.useAdjoint = useAdjoint;
}

// Variance parameters of time-invariant components: no row runs the derivative recursions, the
// whole gradient comes from the smoothing pass (the disturbance, initial and observation-noise
// scores), and it equals central differences and the sensitivity gradient.
TEST(SspAdjointGradient, EqualsCentralDifferencesAndTheSensitivityGradient) {
  const Config configs[] = {
      {"local level, both variances", kNile, ssm::kSspTrendRandomWalk, std::nullopt, std::nullopt,
       std::nullopt, {{1469.1, 15099.0}, {3000.0, 9000.0}, {300.0, 25000.0}}},
      {"local level, level variance", kNile, ssm::kSspTrendRandomWalk, std::nullopt, std::nullopt,
       15099.0, {{1469.1}, {5000.0}}},
      {"local level, irregular variance", kNile, ssm::kSspTrendRandomWalk, 1469.1, std::nullopt,
       std::nullopt, {{15099.0}, {4000.0}}},
      {"local linear trend, a missing value", shortSeries(), ssm::kSspTrendLocalLinear,
       std::nullopt, std::nullopt, std::nullopt, {{0.2, 0.05, 0.3}, {1.0, 0.5, 0.1}}},
  };
  for (const Config& k : configs) {
    SCOPED_TRACE(k.name);
    TrendModel adjoint(k.y), sensitivity(k.y);
    configure(adjoint, k, 1);
    configure(sensitivity, k, 0);
    ASSERT_EQ(adjoint.build(), 0);
    ASSERT_EQ(sensitivity.build(), 0);
    ssm::SspContext& a = adjoint.context();
    ssm::SspContext& s = sensitivity.context();
    EXPECT_EQ(a.estimation.anyActiveRow, 0);
    EXPECT_GE(ssm::sspEngineOf(a)->storageMode, kWorkspaceObservations);
    for (const std::vector<double>& x : k.points) {
      ASSERT_EQ(static_cast<size_t>(a.estimation.parmCount), x.size());
      const std::vector<double> expected = centralDifferences(a, x);
      std::vector<double> g(x.size()), gs(x.size());
      double f = 0.0, fs = 0.0, plain = 0.0;
      ASSERT_EQ(ssm::sspOptCallback(&a, x.data(), &f, g.data()), 0);
      ASSERT_EQ(ssm::sspOptCallback(&s, x.data(), &fs, gs.data()), 0);
      ASSERT_EQ(ssm::sspObjective(a, &plain), 0);
      EXPECT_NEAR(f, plain, 1e-10 * std::fabs(plain));
      EXPECT_DOUBLE_EQ(a.estimation.lastObjective, plain);
      for (size_t j = 0; j < x.size(); ++j) {
        EXPECT_NEAR(g[j], expected[j], 1e-5 * std::fabs(expected[j]) + 1e-9)
            << "parameter " << j << " at " << x[0];
        EXPECT_NEAR(g[j], gs[j], 1e-8 * std::fabs(gs[j]) + 1e-10)
            << "parameter " << j << " at " << x[0];
      }
    }
  }
}

// Two evaluations in a row at different values: the accumulators start from zero each time.
TEST(SspAdjointGradient, RepeatedEvaluationsDoNotAccumulate) {
  TrendModel model(kNile);
  model.context().estimation.useAdjoint = 1;
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  std::vector<double> x = {3000.0, 9000.0}, other = {800.0, 20000.0}, first(2), again(2);
  double f = 0.0;
  ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, first.data()), 0);
  ASSERT_EQ(ssm::sspOptCallback(&c, other.data(), &f, again.data()), 0);
  ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, again.data()), 0);
  EXPECT_EQ(first, again);
}

// A negative observation-noise variance fails the evaluation: its status, the missing value.
TEST(SspAdjointGradient, AFailedPreparationGivesTheMissingValue) {
  TrendModel model(kNile);
  model.levelVariance = 1469.1;
  model.context().estimation.useAdjoint = 1;
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  std::vector<double> x = {-5.0}, g(1);
  double f = 0.0;
  EXPECT_EQ(ssm::sspOptCallback(&c, x.data(), &f, g.data()), ssm::kSspPrepareNegativeVariance);
  EXPECT_TRUE(rtIsMissing(f));
  EXPECT_TRUE(rtIsMissing(c.estimation.lastObjective));
}

// The smoothing pass hands its steps to the model a block at a time where it can; the block
// hook's sums (held in values over a block for an order-1 state) are, to the bit, those of the
// per-step hook the pass calls otherwise, with or without an observation-noise parameter, with
// missing values at the ends and inside.
TEST(SspAdjointGradient, TheBlockHookGivesThePerStepHooksGradient) {
  std::vector<double> gaps = kNile;
  for (const size_t t : {size_t(0), size_t(1), size_t(40), size_t(41), size_t(42), size_t(99)})
    gaps[t] = kMissing;
  const struct {
    const char* name;
    std::vector<double> y;
    std::optional<double> level, irregular;
    std::vector<double> x;
  } cases[] = {
      {"both variances", kNile, std::nullopt, std::nullopt, {1469.1, 15099.0}},
      {"both variances, missing values", gaps, std::nullopt, std::nullopt, {3000.0, 9000.0}},
      {"the irregular variance alone", gaps, 1469.1, std::nullopt, {15099.0}},
      {"the level variance alone (no noise score)", gaps, std::nullopt, 15099.0, {1469.1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TrendModel model(k.y);
    model.levelVariance = k.level;
    model.irregularVariance = k.irregular;
    model.context().estimation.useAdjoint = 1;
    ASSERT_EQ(model.build(), 0);
    ssm::SspContext& c = model.context();
    std::copy(k.x.begin(), k.x.end(), c.estimation.parmValue);
    std::vector<double> blocks(k.x.size()), steps(k.x.size());
    double fBlocks = 0.0, fSteps = 0.0;
    ASSERT_EQ(ssm::sspObjectiveAdjoint(c, &fBlocks, blocks.data()), 0);
    ssm::SspAdjointFiltered filtered;
    ASSERT_EQ(ssm::sspObjectiveAdjointFilter(c, &filtered, nullptr), 0);
    ssm::sspModelStateOf(c)->smootherGradientSteps = nullptr;  // the per-step hook only
    ASSERT_EQ(ssm::sspObjectiveAdjointSmooth(c, filtered, &fSteps, steps.data()), 0);
    EXPECT_EQ(fBlocks, fSteps);
    for (size_t j = 0; j < k.x.size(); ++j) {
      EXPECT_EQ(std::memcmp(&blocks[j], &steps[j], sizeof(double)), 0)
          << "parameter " << j << ": " << blocks[j] << " " << steps[j];
      EXPECT_TRUE(std::isfinite(blocks[j]) && blocks[j] != 0.0);
    }
  }
}

// The run record of an adjoint pass: only the workspace, the tolerance and the smoothing flag.
TEST(SspAdjointGradient, FilterOptionsOfTheAdjointPass) {
  FilterWorkspace* workspace = reinterpret_cast<FilterWorkspace*>(0x10);
  FilterRun run{};
  run.workspace = workspace;
  run.gradientRun = 1;
  run.secondAugmentation = 1;
  run.smoothedState = 1;
  ssm::sspInitFilterOptions(run, 0);
  EXPECT_EQ(run.workspace, workspace);
  EXPECT_EQ(run.tolerance, 1.053671212772351e-08);
  EXPECT_EQ(run.gradientRun, 0);
  EXPECT_EQ(run.smootherGradientRun, 1);
  EXPECT_EQ(run.secondAugmentation, 0);
  EXPECT_EQ(run.smoothedState, 0);
}

// A pass's reset of the run record keeps the workspace and the variance unit and takes the
// filter's tolerance; the flags and the user context of an earlier pass are cleared.
TEST(SspAdjointGradient, AResetKeepsOnlyTheWorkspaceAndTheUnit) {
  FilterRun run{};
  auto* workspace = reinterpret_cast<FilterWorkspace*>(&run);
  run.workspace = workspace;
  run.varianceUnit = 4.0;
  run.collapseWhileFiltering = 1;
  run.smoothedState = 1;
  run.gradientRun = 1;
  run.smootherGradientRun = 1;
  run.userContext = &run;
  ssm::sspClearFilterRun(run);
  EXPECT_EQ(run.workspace, workspace);
  EXPECT_EQ(run.varianceUnit, 4.0);
  EXPECT_EQ(run.tolerance, 1.053671212772351e-8);
  EXPECT_EQ(run.collapseWhileFiltering, 0);
  EXPECT_EQ(run.smoothedState, 0);
  EXPECT_EQ(run.userContext, nullptr);
  EXPECT_EQ(run.gradientRun, 0);
  EXPECT_EQ(run.smootherGradientRun, 0);
}

}  // namespace
}  // namespace ssm_adjoint_test

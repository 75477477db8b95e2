// The filter set-up of a stored-model BY group on a hand-laid random-walk level with one
// built-in parameter: the storage mode each request gives, the records per file transfer at
// the 1000-time-point edge, the tables bound to the run's filter system and the derivative
// records of its gradient passes; and the evaluation at fixed parameters of the Nile level
// (variances 1469.1 and 15099), whose diffuse deviance is sum_t (log F_t + v_t^2 / F_t) over
// t >= 2 of the plain scalar recursion written out here (the first observation's terms cancel
// against the diffuse part's).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/stored/run_engine_setup.h"
#include "runtime/missing.h"
#include "ssm_final_runs_reference.h"
#include "ssm_run_layout_fixture.h"
#include "statespace/filter_workspace.h"

namespace {

using namespace ssm;

TEST(SsmRunEngineSetupTest, WorkspaceModeFollowsTheRequest) {
  struct Case {
    int32_t smoothing, inactive, adjoint, adjointMode, parms, mode;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, kWorkspaceStates},       {0, 2, 0, 0, 1, kWorkspaceObservations},
      {0, 0, 0, 0, 1, kWorkspaceLikelihood},   {0, 0, 1, 3, 1, kWorkspaceLagOne},
      {1, 0, 1, 1, 1, kWorkspaceStates},       {0, 0, 1, 3, 0, kWorkspaceLikelihood},
  };
  for (const Case& k : cases) {
    SspEngineSetupRequest r;
    r.smoothing = k.smoothing;
    r.inactiveCount = k.inactive;
    r.adjoint = k.adjoint;
    r.adjointMode = k.adjointMode;
    EXPECT_EQ(sspEngineWorkspaceMode(r, k.parms), k.mode);
  }
  EXPECT_EQ(sspWorkspaceBlockCount(1000), 10);
  EXPECT_EQ(sspWorkspaceBlockCount(1001), 100);
}

// The adjoint gradient comes from the run's copy of the procedure's options (position 14),
// unless the run switched it off; no other option moves it.
TEST(SsmRunEngineSetupTest, TheAdjointComesFromTheRunOptions) {
  SspRunModel run{};
  EXPECT_FALSE(sspRunAsksAdjoint(run));
  for (const int32_t other : {1, 5, 6, 7, 9, 18}) run.procOptions[other] = 1;
  EXPECT_FALSE(sspRunAsksAdjoint(run));
  run.procOptions[14] = 1;
  EXPECT_TRUE(sspRunAsksAdjoint(run));
  run.adjointDisabled = 1;
  EXPECT_FALSE(sspRunAsksAdjoint(run));
}

TEST(SsmRunEngineSetupTest, BindsTablesWorkspaceAndRecords) {
  run_layout_test::RunCase c;
  SspElement& level = c.element(kSspStateRandomWalk, 1, 1);
  level.cov.form = kSspFormIdentity;
  level.cov.elementCount = 1;
  level.cov.freeElements = 1;
  ASSERT_EQ(c.layOut(1, 1, 1, 1), 0);
  c.run.parsePool = c.pool;
  c.run.model.stateDim = 1;
  c.run.model.augmentedDim = 1;
  ASSERT_EQ(sspInitRunModel(c.run), 0);
  std::vector<double> scratch(static_cast<size_t>(sspBuildSystemScratch(c.run.model)));
  SspSystemBuilder builder;
  sspPrepareSystemBuilder(c.run, c.layout, c.inputs, scratch.data(),
                          static_cast<int64_t>(scratch.size()), builder);
  SspRunDerivTargets targets{};
  targets.stateDim = 1;
  targets.covDeriv = c.layout.derivCov;
  targets.initialDeriv = c.layout.derivInitialCov;
  targets.transition = c.layout.derivTransition;
  SspRunEngine engine;
  engine.system.builder = &builder;
  engine.blocks.targets = &targets;
  engine.blocks.augmentedCount = 1;
  FilterObsLayout layout{};
  layout.n = 1001;
  layout.constantCount = 1;
  SspEngineSetupRequest request;
  request.pool = c.pool;
  request.layout = &layout;
  request.smoothing = 1;
  request.derivatives = 1;
  int32_t unavailable = -1;
  ASSERT_EQ(sspEngineSetupB(c.run, engine, request, unavailable), 0);
  EXPECT_EQ(unavailable, 0);
  const FilterWorkspace* w = c.run.model.filterRun->workspace;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mode, kWorkspaceStates);
  EXPECT_EQ(w->blockCount, 100);
  const FilterSystem* system = c.run.model.filterSystem;
  ASSERT_NE(system->ops, nullptr);
  EXPECT_EQ(system->ops->context, &engine.system);
  EXPECT_EQ(system->ops->timeVarying, 1);
  const FilterModelState* state = system->modelState;
  ASSERT_NE(state, nullptr);
  ASSERT_NE(state->elementOps, nullptr);
  EXPECT_EQ(state->elementOps->context, &engine.blocks);
  EXPECT_EQ(state->elementOps->addDerivativeRegression, nullptr);  // no cross derivative
  ASSERT_NE(state->currentRecords, nullptr);
  EXPECT_EQ(state->previousRecords, state->currentRecords + 1);
  // The two halves share the diffuse cross products.
  EXPECT_EQ(state->previousRecords[0].dS, state->currentRecords[0].dS);
  EXPECT_EQ(state->passStart, &sspCbResetDerivRecordsB);
  // The sensitivity gradient without an inactive list runs the one parameter.
  EXPECT_EQ(engine.activeCount, 1);
  EXPECT_EQ(state->elementActive[0], 1);
  EXPECT_NE(state->elementSwap, nullptr);
  EXPECT_EQ(state->noiseVarianceDerivatives, nullptr);
  EXPECT_EQ(engine.blocks.selectActive, 0);

  // The adjoint gradient with a level variance whose derivatives do not vary over time runs
  // no derivative filter and swaps nothing; the observation-variance rows are bound.
  const double* rows[1] = {nullptr};
  request.adjoint = 1;
  request.inactiveCount = 1;
  request.obsDerivs.varianceRows = rows;
  ASSERT_EQ(sspEngineSetupB(c.run, engine, request, unavailable), 0);
  EXPECT_EQ(engine.activeCount, 0);
  EXPECT_EQ(state->elementActive[0], 0);
  EXPECT_EQ(state->elementSwap, nullptr);
  EXPECT_EQ(state->noiseVarianceDerivatives, rows);
  EXPECT_EQ(engine.blocks.selectActive, 1);

  // Without the builder the group cannot be set up.
  SspRunEngine empty;
  EXPECT_EQ(sspEngineSetupB(c.run, empty, request, unavailable), -1);
}

TEST(SsmRunEngineSetupTest, EvalOnceGivesTheNileDeviance) {
  run_layout_test::RunCase c;
  SspElement& level = c.element(kSspStateRandomWalk, 1, 1);
  level.cov.form = kSspFormIdentity;
  level.cov.elementCount = 1;
  level.cov.freeElements = 1;
  ASSERT_EQ(c.layOut(1, 1, 1, 1), 0);
  c.values[0] = 1469.1;
  c.run.parsePool = c.pool;
  c.run.model.stateDim = 1;
  c.run.model.augmentedDim = 1;
  ASSERT_EQ(sspInitRunModel(c.run), 0);
  std::vector<double> scratch(static_cast<size_t>(sspBuildSystemScratch(c.run.model)));
  SspSystemBuilder builder;
  sspPrepareSystemBuilder(c.run, c.layout, c.inputs, scratch.data(),
                          static_cast<int64_t>(scratch.size()), builder);
  SspRunEngine engine;
  engine.system.builder = &builder;
  const std::vector<double> y(std::begin(ssm_ref::kNile), std::end(ssm_ref::kNile));
  const double H = 15099.0, Z = 1.0;
  FilterObsLayout layout{};
  layout.n = 100;
  layout.constantCount = 1;
  FilterObsData observations{};
  observations.y = y.data();
  observations.noiseVariances = &H;
  observations.rows = &Z;
  FilterSystemData systemData{};
  FilterData& data = *c.run.model.filterData;
  data.layout = &layout;
  data.observations = &observations;
  data.system = &systemData;
  data.initialState = c.layout.system.initialState;
  data.initialCovariance = c.layout.system.initialCov;
  data.initialDiffuse = c.layout.system.diffuseLoading;
  c.run.model.filterSystem->modelState = nullptr;  // a likelihood pass only
  SspEngineSetupRequest request;
  request.pool = c.pool;
  request.layout = &layout;
  int32_t unavailable = 0;
  ASSERT_EQ(sspEngineSetupB(c.run, engine, request, unavailable), 0);

  double value = 0.0;
  ASSERT_EQ(sspEvalOnce(c.run, engine, {}, value), 0);
  double deviance = 0.0, a = y[0], P = H + 1469.1;
  for (size_t t = 1; t < y.size(); ++t) {
    const double F = P + H, v = y[t] - a, K = P / F;
    deviance += std::log(F) + v * v / F;
    a += K * v;
    P = P * (1.0 - K) + 1469.1;
  }
  EXPECT_NEAR(value, deviance, 1e-10 * deviance);

  // A failing build gives its status and the missing value.
  c.values[0] = -5.0;
  EXPECT_EQ(sspEvalOnce(c.run, engine, {}, value), kSspBuildNegativeVariance);
  EXPECT_TRUE(rtIsMissing(value));
}

}  // namespace

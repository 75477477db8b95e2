// The filter set-up of a stored-model BY group on a hand-laid random-walk level with one
// built-in parameter: the storage mode each need gives, the records per file transfer at
// the 1000-time-point edge, the table bound to the run's filter system with no derivative
// records; and the evaluation at fixed parameters of the Nile level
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

// The storage mode by the rule both paths' workspaces follow.
TEST(SsmRunEngineSetupTest, WorkspaceModeFollowsTheNeeds) {
  struct Case {
    bool smoothing, perValue, adjoint;
    int32_t adjointMode, mode;
  };
  const Case cases[] = {
      {true, false, false, 0, kWorkspaceStates},      {false, true, false, 0, kWorkspaceObservations},
      {false, false, false, 0, kWorkspaceLikelihood}, {false, false, true, 3, kWorkspaceLagOne},
      {true, false, true, 1, kWorkspaceStates},       {false, false, false, 3, kWorkspaceLikelihood},
  };
  for (const Case& k : cases) {
    SspWorkspaceNeeds needs;
    needs.smoothing = k.smoothing;
    needs.perValueResults = k.perValue;
    needs.adjoint = k.adjoint;
    needs.adjointMode = k.adjointMode;
    EXPECT_EQ(sspWorkspaceMode(needs), k.mode);
  }
  EXPECT_EQ(sspWorkspaceBlockCount(1000), 10);
  EXPECT_EQ(sspWorkspaceBlockCount(1001), 100);
}

// The set-up binds the system table and makes the workspace (the states kept for a smoothing
// pass, only the likelihood's terms otherwise); it leaves the model state without derivative
// records or a derivative table, whatever parameters the model has.
TEST(SsmRunEngineSetupTest, BindsTheTableAndTheWorkspaceWithoutDerivatives) {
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
  ASSERT_EQ(c.run.model.parmCount, 1);
  std::vector<double> scratch(static_cast<size_t>(sspBuildSystemScratch(c.run.model)));
  SspSystemBuilder builder;
  sspPrepareSystemBuilder(c.run, c.layout, c.inputs, scratch.data(),
                          static_cast<int64_t>(scratch.size()), builder);
  SspRunEngine engine;
  engine.system.builder = &builder;
  FilterObsLayout layout{};
  layout.n = 1001;
  layout.constantCount = 1;
  struct Case {
    int32_t smoothing, mode;
  };
  for (const Case k : {Case{1, kWorkspaceStates}, Case{0, kWorkspaceLikelihood}}) {
    SspEngineSetupRequest request;
    request.pool = c.pool;
    request.layout = &layout;
    request.smoothing = k.smoothing;
    ASSERT_EQ(sspEngineSetupB(c.run, engine, request), 0);
    const FilterWorkspace* w = c.run.model.filterRun->workspace;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, k.mode);
    EXPECT_EQ(w->blockCount, 100);
    const FilterSystem* system = c.run.model.filterSystem;
    ASSERT_NE(system->ops, nullptr);
    EXPECT_EQ(system->ops->context, &engine.system);
    EXPECT_EQ(system->ops->timeVarying, 1);
    const FilterModelState* state = system->modelState;
    ASSERT_NE(state, nullptr);
    // The block table stays the one the run model was made with: no derivative slots bound.
    ASSERT_NE(state->elementOps, nullptr);
    EXPECT_EQ(state->elementOps->context, &c.run);
    EXPECT_EQ(state->elementOps->elementVarying, 0);
    EXPECT_EQ(state->currentRecords, nullptr);
    EXPECT_EQ(state->previousRecords, nullptr);
    EXPECT_EQ(state->passStart, nullptr);
    EXPECT_EQ(state->noiseVarianceDerivatives, nullptr);
  }

  // Without the builder the group cannot be set up.
  SspRunEngine empty;
  SspEngineSetupRequest request;
  request.pool = c.pool;
  request.layout = &layout;
  EXPECT_EQ(sspEngineSetupB(c.run, empty, request), -1);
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
  ASSERT_EQ(sspEngineSetupB(c.run, engine, request), 0);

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

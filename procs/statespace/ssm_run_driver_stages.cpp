// The stages of the run drivers bound to the stored-model path's system builder, filter
// engine, evaluation at fixed parameters and output writers: one record per run (parse pool)
// holds the builder, the per-time evaluation's set-up, the hooks' binding, the engine's table
// contexts and the derivative targets. The optimizer is not bound: a model that is estimated
// ends its BY group with the message that names it.
#include <algorithm>
#include <new>

#include "procs/statespace/ssm_run_build_system.h"
#include "procs/statespace/ssm_run_driver.h"
#include "procs/statespace/ssm_run_engine_setup.h"
#include "procs/statespace/ssm_run_estimates.h"
#include "procs/statespace/ssm_run_filter_state.h"
#include "procs/statespace/ssm_run_matrix_listing.h"
#include "procs/statespace/ssm_run_out_data.h"
#include "procs/statespace/ssm_run_regression_stage.h"
#include "procs/statespace/ssm_run_series_tables.h"
#include "procs/statespace/ssm_run_values.h"

namespace ssm {
namespace {

struct SspBoundRun {
  SspSystemBuilder builder;
  SspProgramAtTimeSetup atTime;
  SspRunHookBinding binding;
  SspRunEngine engine;
  SspRunDerivTargets targets{};
  double* scratch = nullptr;
  int32_t* irregularStates = nullptr;
  int32_t derivativesUnavailable = 0;
};

template <typename T>
T* zeros(HostPool* pool, int64_t count) {
  if (pool == nullptr || count <= 0) return nullptr;
  return static_cast<T*>(pool->allocate(pool, count * static_cast<int64_t>(sizeof(T)), 1));
}

// The builder, the per-time set-up, the bound hooks and the derivative targets, made once per
// run when the first group's engine is set up.
SspBoundRun* boundRun(SspRunDriver& d) {
  if (d.stageState != nullptr) return static_cast<SspBoundRun*>(d.stageState);
  SspRunModel& run = d.run;
  void* memory = zeros<uint8_t>(run.parsePool, sizeof(SspBoundRun));
  if (memory == nullptr) return nullptr;
  auto* b = new (memory) SspBoundRun{};
  const int64_t scratch = std::max<int64_t>(sspBuildSystemScratch(run.model), 1);
  b->scratch = zeros<double>(run.parsePool, scratch);
  const int32_t a = run.model.stateDim;
  b->targets.work = zeros<double>(run.parsePool, std::max(a, 1));
  if (b->scratch == nullptr || b->targets.work == nullptr) return nullptr;
  sspPrepareSystemBuilder(run, d.layout, d.layoutInputs, b->scratch, scratch, b->builder);
  b->atTime.layout = &d.layoutInputs;
  b->atTime.initialState = d.layout.system.initialState;
  b->binding.builder = &b->builder;
  b->binding.atTime = &b->atTime;
  d.passHooks = sspBindRunPassHooks(b->binding);
  SspRunDerivTargets& t = b->targets;
  t.stateDim = a;
  t.covDeriv = d.layout.derivCov;
  t.initialDeriv = d.layout.derivInitialCov;
  t.transition = d.layout.derivTransition;
  t.transitionCapacity = d.layoutInputs.transitionCapacity;
  t.disturbanceCov = d.layout.system.disturbanceCov;
  const int32_t g = run.model.irregCount;
  if (g > 0 && d.layoutIrregulars != nullptr) {
    b->irregularStates = zeros<int32_t>(run.parsePool, g);
    if (b->irregularStates == nullptr) return nullptr;
    for (int32_t k = 0; k < g; ++k) b->irregularStates[k] = d.layoutIrregulars[k].stateIndex;
    t.irregularState = b->irregularStates;
    t.irregularCount = g;
  }
  d.stageState = b;
  return b;
}

int32_t engineSetup(SspContext& c, SspRunDriver& d) {
  SspBoundRun* b = boundRun(d);
  if (b == nullptr) return -1;
  SspRunModel& run = d.run;
  b->engine = SspRunEngine{};
  SspRunSystemOpsContext& system = b->engine.system;
  system.run = &run;
  system.builder = &b->builder;
  system.spacings = run.data.spacings;
  system.spacingCount = run.data.rowCount;
  system.programPerTime = c.programRunMode == 0 ? 1 : 0;
  SspRunBlockOpsContext& blocks = b->engine.blocks;
  blocks.system = &system;
  blocks.targets = &b->targets;
  blocks.crossDeriv = d.layout.derivCross;
  blocks.augmentedCount = run.model.augmentedDim;
  blocks.seriesCapacity = std::max(1, d.timeIds.layout.maxPerPoint);
  b->targets.timeCount = d.timeIds.layout.timePoints;
  SspEngineSetupRequest request;
  request.pool = run.byPool;
  request.layout = &d.obsLayout;
  request.smoothing = d.needSmoothing;
  request.derivatives = run.model.parmCount > 0 && d.scoring == 0 ? 1 : 0;
  return sspEngineSetupB(run, b->engine, request, b->derivativesUnavailable);
}

int32_t buildSystem(SspContext&, SspRunDriver& d, int32_t t, double h, int32_t initial) {
  SspBoundRun* b = boundRun(d);
  if (b == nullptr) return -1;
  return sspBuildSystem(t, h, initial, 1, d.run, b->builder);
}

int32_t evalOnce(SspContext&, SspRunDriver& d) {
  SspBoundRun* b = boundRun(d);
  if (b == nullptr) return -1;
  SspEvalOnceSetup setup;
  setup.atTime = &b->atTime;
  double deviance = 0.0;
  const int32_t status = sspEvalOnce(d.run, b->engine, setup, deviance);
  // The objective is half the deviance, as the optimizer sees it.
  if (d.run.estimates != nullptr) d.run.estimates->lastObjective = 0.5 * deviance;
  return status;
}

int32_t createOutData(SspContext& c, SspRunDriver& d) {
  // A data set the host refuses marks the step failed and the run goes on, as on the main path.
  sspCreateOutDataB(c, d.run);
  return 0;
}

}  // namespace

SspRunDriverStages sspDefaultDriverStages() {
  SspRunDriverStages stages;
  stages.passHooks.evalProgram = [](void*, SspRunModel& run) { return sspEvalProgram(run); };
  stages.engineSetup = engineSetup;
  stages.buildSystem = buildSystem;
  stages.evalOnce = evalOnce;
  stages.createOutData = createOutData;
  stages.regressionEstimates = [](SspContext& c, SspRunDriver& d) {
    return sspTabRunRegressionEstimates(c, d.run);
  };
  stages.writeOutRows = [](SspContext& c, SspRunDriver& d) { return sspWriteOutRowsB(c, d.run); };
  stages.systemMatrices = [](SspContext& c, SspRunDriver& d) {
    sspTabSystemMatricesB(c, d.run, d.layout.system, d.passHooks);
  };
  stages.smoothedResponse = [](SspContext& c, SspRunDriver& d) {
    sspTabSmoothedResponseB(c, d.run);
  };
  stages.components = [](SspContext& c, SspRunDriver& d) { sspTabComponentsB(c, d.run); };
  stages.aggregateResponse = [](SspContext& c, SspRunDriver& d, int32_t k) {
    sspTabAggregateResponseB(c, d.run, k);
  };
  return stages;
}

}  // namespace ssm

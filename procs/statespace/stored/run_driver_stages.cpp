// The stages of the run drivers bound to the stored-model path's system builder, filter
// engine, evaluation at fixed parameters and output writers: one record per run (parse pool)
// holds the builder, the per-time evaluation's set-up, the hooks' binding, the engine's table
// context; the optimizer run gets its objective record from the
// same bindings for every BY group it estimates.
#include <algorithm>

#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/stored/run_build_system.h"
#include "procs/statespace/stored/run_driver.h"
#include "procs/statespace/stored/run_engine_setup.h"
#include "procs/statespace/stored/run_filter_state.h"
#include "procs/statespace/stored/run_item_rows.h"
#include "procs/statespace/model/program_run_mode.h"
#include "procs/statespace/stored/run_obs_derivs.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_out_data.h"
#include "procs/statespace/stored/run_regression_stage.h"
#include "procs/statespace/stored/run_response_rows.h"
#include "procs/statespace/stored/run_series_tables.h"
#include "procs/statespace/stored/run_state_out.h"
#include "procs/statespace/stored/run_values.h"
#include "procs/statespace/stored/run_pool_arrays.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

struct SspBoundRun {
  SspSystemBuilder builder;
  SspProgramAtTimeSetup atTime;
  SspRunHookBinding binding;
  SspRunEngine engine;
  // The rows of the states that stand for responses (DISTRIBUTE, ACCUMULATE, DEPLAG): pointed
  // at every group's own per-time loadings when its engine is set up.
  SspResponseTimeRows responseTimes;
  SspResponseRowInputs responseRows;
  double* scratch = nullptr;
};

// The builder, the per-time set-up and the bound hooks, made once per
// run when the first group's engine is set up.
SspBoundRun* boundRun(SspRunDriver& d) {
  if (d.stageState != nullptr) return static_cast<SspBoundRun*>(d.stageState);
  SspRunModel& run = d.run;
  auto* b = sspRunRecord<SspBoundRun>(run.parsePool);
  if (b == nullptr) return nullptr;
  const int64_t scratch = std::max<int64_t>(sspBuildSystemScratch(run.model), 1);
  b->scratch = sspRunZeros<double>(run.parsePool, scratch);
  if (b->scratch == nullptr) return nullptr;
  sspPrepareSystemBuilder(run, d.layout, d.layoutInputs, b->scratch, scratch, b->builder);
  b->atTime.layout = &d.layoutInputs;
  b->atTime.initialState = d.layout.system.initialState;
  b->binding.builder = &b->builder;
  b->binding.atTime = &b->atTime;
  d.passHooks = sspBindRunPassHooks(b->binding);
  d.stageState = b;
  return b;
}

// The builder reads the rows of the states that stand for responses from the group's element
// evaluation: its per-time signal loadings, regression values and START switches. Without
// them the builder leaves those rows empty, and a response kept in the state is never loaded.
// False when the work array cannot be had.
bool bindResponseRows(SspRunDriver& d, SspBoundRun& b) {
  SspRunModel& run = d.run;
  b.builder.responseRows = nullptr;
  // Set again below for the group (its flags live in the BY pool).
  if (run.model.filterSystem != nullptr) run.model.filterSystem->idleColumns = nullptr;
  const SspRunObservations* obs = run.observations;
  const int32_t t0 = d.layout.signalStates;
  if (obs == nullptr || obs->signalRows == nullptr || obs->signalWidth != t0 || t0 < 1) return true;
  SspResponseTimeRows& time = b.responseTimes;
  time = SspResponseTimeRows{};
  time.timeCount = obs->timeCount;
  time.responseCount = obs->responseCount;
  time.signalStates = t0;
  time.loadings = obs->signalRows;
  time.regressionWidth = obs->signalRegRows != nullptr ? obs->signalRegWidth : 0;
  time.regression = obs->signalRegRows;
  time.switches = obs->startValues;
  SspResponseRowInputs& in = b.responseRows;
  double* work = in.work;
  in = SspResponseRowInputs{};
  in.time = &time;
  in.signalStates = t0;
  in.crossTermCount = d.layoutInputs.crossTermCount;
  // Lag coefficients given by program symbols are read from the program at every build.
  if (run.program != nullptr) in.program = sspRunProgramHooksB(run);
  in.work = work != nullptr ? work : sspRunZeros<double>(run.parsePool, 2 * int64_t{t0});
  if (in.work == nullptr) return false;
  // The equations' pre-sample terms enter at the first time rows of the data: in a scoring run
  // only those still pending in its stored state, at their rows after the state's.
  in.presampleTerms = d.scoring == 0 || d.presampleRowsBefore >= 0 ? 1 : 0;
  in.presampleRowsBefore = d.scoring != 0 && d.presampleRowsBefore > 0 ? d.presampleRowsBefore : 0;
  const int32_t n = run.model.responseCount;
  if (run.model.deplagStructure != nullptr && n > 0 && d.layoutResponses != nullptr) {
    int32_t* columns = sspRunZeros<int32_t>(run.byPool, n);
    if (columns == nullptr) return false;
    for (int32_t j = 0; j < n; ++j) columns[j] = d.layoutResponses[j].firstDiffuse;
    in.firstLagColumns = columns;
    // The regressors of a response a state stands for (lagged, or accumulated) enter that
    // state's cross-block row from the response's first regression column, as on the main path.
    int32_t* counts = sspRunZeros<int32_t>(run.byPool, n);
    int32_t* firsts = sspRunZeros<int32_t>(run.byPool, n);
    if (counts == nullptr || firsts == nullptr) return false;
    for (int32_t j = 0; j < n; ++j) {
      counts[j] = run.model.responses[j].regressionVariables.count;
      firsts[j] = d.layoutResponses[j].firstRegression;
    }
    in.regressionCounts = counts;
    in.firstRegressions = firsts;
    // The spare lag columns that no pre-sample term takes are loaded by nothing: the filter
    // leaves them out of the identification of the diffuse part.
    const int32_t b = run.model.augmentedDim;
    if (run.model.filterSystem != nullptr && b > 0) {
      char* idle = sspRunZeros<char>(run.byPool, b);
      if (idle == nullptr) return false;
      const SspLagShape shape = sspLagShapeOf(*run.model.deplagStructure);
      run.model.filterSystem->idleColumns =
          sspIdleSpareColumns(shape, columns, b, idle) > 0 ? idle : nullptr;
    }
  }
  b.builder.responseRows = &in;
  return true;
}

int32_t engineSetup(SspContext& c, SspRunDriver& d) {
  SspBoundRun* b = boundRun(d);
  if (b == nullptr) return -1;
  SspRunModel& run = d.run;
  if (!bindResponseRows(d, *b)) return -1;
  b->atTime.context = &c;
  b->engine = SspRunEngine{};
  SspRunSystemOpsContext& system = b->engine.system;
  system.run = &run;
  system.builder = &b->builder;
  system.spacings = run.data.gaps;
  system.spacingCount = run.data.timeCount;
  system.programPerTime = c.estimation.programRunMode == SspProgramRunMode::kEveryObservation ? 1 : 0;
  system.step = &c;
  // DBCHECK TRANSCHECK: a build that keeps T' in step compares it with T and notes where they
  // differ.
  b->builder.transposeCheck = c.decls.transCheck;
  b->builder.host = c.host;
  SspEngineSetupRequest request;
  request.pool = run.byPool;
  request.layout = &d.obsLayout;
  request.smoothing = d.needSmoothing;
  return sspEngineSetupB(run, b->engine, request);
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
  return sspEvalOnce(d.run, b->engine, setup, deviance);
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
  stages.writeOutRows = [](SspContext& c, SspRunDriver& d) {
    return sspWriteOutRows(c, sspRunOutRowsView(c, d.run));
  };
  stages.stateOutPass = [](SspContext& c, SspRunDriver& d) {
    return sspStateOutPassB(c, d.run, d.passHooks, d.scoring != 0 ? &d.stateOutStart : nullptr,
                            d.continuation);
  };
  stages.smoothedResponse = [](SspContext& c, SspRunDriver& d) {
    sspWriteResponseSeries(c, sspRunSeriesView(c, d.run));
  };
  stages.components = [](SspContext& c, SspRunDriver& d) {
    sspWriteComponentSeries(c, sspRunSeriesView(c, d.run));
  };
  stages.aggregateResponse = [](SspContext& c, SspRunDriver& d, int32_t k) {
    sspWriteAggregateSeries(sspRunSeriesView(c, d.run), k);
  };
  return stages;
}

}  // namespace ssm

// sspFinalFilter and sspSmoothingRun: the passes of the stored-model path's final and scoring
// runs over the run model's filter records, with the result callbacks installed per pass.
#include "procs/statespace/stored/final_runs.h"

#include <algorithm>
#include <cstdint>

#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/smoothing/final_passes.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "procs/statespace/stored/run_pools.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

struct Passes {
  SspRunModel& run;
  SspRunResults& results;
  const SspRunPassHooks& hooks;
  FilterSystem* system;
  FilterData* data;
  FilterRun* filterRun;
  // The scoring run's saved state; null: the filter starts from the initial conditions.
  const SspSmoothingRequest* request;

  int32_t finish(int32_t status) {
    results.runStatus = status;
    return status;
  }

  // A run record cleared by the rule of every pass (the workspace and the variance unit kept,
  // the filter's singularity tolerance set), with the run model as its user context.
  FilterRun& fresh() {
    sspClearFilterRun(*filterRun);
    filterRun->userContext = &run;
    return *filterRun;
  }

  void collapseTime() {
    if (filterRun->workspace != nullptr)
      results.diffuseSteps = filterRun->workspace->totals.collapseIndex;
  }

  // The program once, the system at time 0 (derivatives flag as given), the programmed
  // elements at time 1.
  int32_t prepare(int32_t derivatives, bool atTimeOne) {
    if (hooks.evalProgram != nullptr)
      if (const int32_t status = hooks.evalProgram(hooks.user, run); status != 0) return status;
    if (hooks.buildSystem != nullptr)
      if (const int32_t status = hooks.buildSystem(hooks.user, run, 0, 0.0, 1, derivatives);
          status != 0)
        return status;
    if (atTimeOne && hooks.evalAtTime != nullptr) return hooks.evalAtTime(hooks.user, run, 1);
    return 0;
  }

  // Pass 1 and, with `smooth`, pass 2 and the smoother; the filter from the request's saved
  // state when there is one.
  int32_t filterAndSmooth(bool smooth) {
    SspFinalPasses passes;
    passes.model = this;
    passes.fresh = [](void* self) { return &static_cast<Passes*>(self)->fresh(); };
    passes.filter = [](void* self, FilterRun* r) { return static_cast<Passes*>(self)->filter(r); };
    passes.collapsed = [](void* self) { static_cast<Passes*>(self)->collapseTime(); };
    passes.smoother = [](void* self, FilterRun* r) {
      return static_cast<Passes*>(self)->smooth(r);
    };
    passes.filteredValues = sspCbFilteredItemsB;
    passes.predictions = sspCbPredictionsB;
    passes.smoothedValues = sspCbSmoothedStepB;
    passes.disturbances = sspCbAuxResidualsB;
    passes.shocks = results.wantShockSummary != 0 ? sspCbShockChiSqB : nullptr;
    passes.projectionAtEnd = true;
    passes.collapsedAfterSecond = request != nullptr;
    return sspRunFinalPasses(passes, smooth);
  }

  int32_t filter(FilterRun* r) {
    if (request == nullptr) return ssnDiffuseFilter(system, data, r);
    return hooks.rangeFilter(hooks.user, system, data, r, request->startMode, request->state);
  }

  // The smoother over pass 2, with the system rebuilt for its transposed products.
  int32_t smooth(FilterRun* r) {
    results.smootherTime = data->layout != nullptr ? data->layout->n - 1 : -1;
    if (hooks.buildSystem != nullptr)
      if (const int32_t status = hooks.buildSystem(hooks.user, run, 0, 0.0, 1, 1); status != 0)
        return status;
    return ssnSmoother(system, data, r);
  }
};

bool recordsPresent(const SspRunModel& run) {
  return run.results != nullptr && run.itemValues != nullptr && run.model.filterSystem != nullptr &&
         run.model.filterData != nullptr && run.model.filterRun != nullptr;
}

// The filter state of the initial conditions: x0, P0 and (k > 0) the initial augmented
// columns as the cross block, in the block layout of a stored filter state.
int32_t fillFromInitialConditions(const FilterSystem& system, const FilterData& data,
                                  HostPool* pool, SspFilterState& state) {
  const int64_t m = std::max(system.stateDimension, 0), k = system.diffuseCount;
  const int64_t total = sspFilterBlockSize(m, std::max<int64_t>(k, 0));
  if (total < 0 || total > INT32_MAX) return -1;
  double* block = rtPoolArray<double>(pool, total);
  if (block == nullptr) return -1;
  state.stateCount = static_cast<int32_t>(m);
  state.augmentedCount = static_cast<int32_t>(k);
  state.blockSize = static_cast<int32_t>(total);
  state.diffuseCount = k > 0 ? static_cast<int32_t>(k) : 0;
  state.block = block;
  sspPointFilterState(state);
  if (data.initialState != nullptr) std::copy(data.initialState, data.initialState + m, block);
  if (data.initialCovariance != nullptr)
    std::copy(data.initialCovariance, data.initialCovariance + packedSize(m),
              state.stateCovariance);
  if (k > 0 && data.initialDiffuse != nullptr)
    std::copy(data.initialDiffuse, data.initialDiffuse + m * k, state.crossBlock);
  return 0;
}

}  // namespace

int32_t sspFinalFilter(SspRunModel& run, HostPool* pool, const SspRunPassHooks& hooks) {
  if (!recordsPresent(run)) {
    if (run.results != nullptr) run.results->runStatus = -1;
    return -1;
  }
  Passes p{run,
           *run.results,
           hooks,
           run.model.filterSystem,
           run.model.filterData,
           run.model.filterRun,
           nullptr};
  run.model.filterRun->userContext = &run;
  if (sspAllocRunResultsB(run, pool) != 0) return p.finish(-1);
  if (const int32_t status = p.prepare(0, true); status != 0) return p.finish(status);
  return p.finish(p.filterAndSmooth(true));
}

int32_t sspSmoothingRun(SspRunModel& run, HostPool* pool, const SspSmoothingRequest& request,
                        const SspRunPassHooks& hooks) {
  if (!recordsPresent(run) || request.state == nullptr) {
    if (run.results != nullptr) run.results->runStatus = -1;
    return -1;
  }
  Passes p{run,
           *run.results,
           hooks,
           run.model.filterSystem,
           run.model.filterData,
           run.model.filterRun,
           &request};
  run.model.filterRun->userContext = &run;
  if (request.runFilter != 0) {
    if (sspAllocRunResultsB(run, pool) != 0) return p.finish(-1);
    if (const int32_t status = p.prepare(0, true); status != 0) return p.finish(status);
    if (hooks.rangeFilter == nullptr) return p.finish(-1);
    if (const int32_t status = p.finish(p.filterAndSmooth(p.results.wantSmoothing != 0));
        status != 0)
      return status;
  } else if (fillFromInitialConditions(*p.system, *p.data, pool, *request.state) != 0) {
    return -1;
  }
  // The continuation runs with the run record as the last pass left it: after a filter-only
  // run its callbacks store the continuation's time points too.
  if (const int32_t status = p.prepare(0, true); status != 0) return p.finish(status);
  if (hooks.rangeExtend == nullptr) return p.finish(-1);
  return p.finish(hooks.rangeExtend(hooks.user, p.system, p.data, p.filterRun, request.startMode,
                                    request.count2, request.count1, request.state));
}

void sspFreeRunModel(SspRunModel& run) {
  sspReleaseRunPools(run);
  for (HostPool** pool : {&run.byPool, &run.parsePool}) {
    if (*pool != nullptr && (*pool)->release != nullptr) (*pool)->release(*pool);
    *pool = nullptr;
  }
}

}  // namespace ssm

// The state and augmented-estimate data sets of the stored-model and scoring paths. The state
// pass runs after the group's final filter and smoother (or the scoring run) at the same
// parameter values; it installs its own run record settings and row callback and leaves the
// run's result arrays as those runs filled them.
#include "procs/statespace/stored/run_state_out.h"

#include <algorithm>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/stored/run_item_records.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/filter_workspace.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

// What the row callback reads: the context that holds the data set, the run model with the
// group's time layout, and the time point of the next row (the smoother goes backwards).
struct StateRows {
  SspContext* context;
  const SspRunModel* run;
  int32_t time;
};

void stateRowB(FilterRun* filterRun, const SmootherStoredState*, const SmootherCumulants*,
               const SmoothedStateRecord* smoothed) {
  auto* rows = static_cast<StateRows*>(filterRun->userContext);
  const int32_t t = rows->time--;
  if (t < 0) return;
  const SspRunModel& run = *rows->run;
  const SspRunItemModel* items = run.itemValues;
  // With an ID variable the time point's first observation; t itself otherwise.
  const bool withId = run.data.idVariable != 0 && run.data.timeValues != nullptr;
  SspStateRowTimes times;
  if (withId) {
    times.idValues = run.data.timeValues;
    if (items != nullptr && items->hasId != 0) times.firstRowOfTime = items->timeObservation;
  }
  times.rows = run.data.rowCount;
  sspPutStateRow(*rows->context, t, times, smoothed);
}

// A cleared run record: only the tolerances, the workspace and the user context stay.
FilterRun& fresh(FilterRun& record, void* user) {
  FilterRun kept{};
  kept.tolerance = record.tolerance;
  kept.varianceUnit = record.varianceUnit;
  kept.workspace = record.workspace;
  kept.userContext = user;
  record = kept;
  return record;
}

}  // namespace

int32_t sspStateOutPassB(SspContext& c, SspRunModel& run, const SspRunPassHooks& hooks,
                         SspFilterState* start, int32_t startMode) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || !sets->state.open()) return 0;
  FilterSystem* system = run.model.filterSystem;
  FilterData* data = run.model.filterData;
  FilterRun* record = run.model.filterRun;
  if (system == nullptr || data == nullptr || record == nullptr || data->layout == nullptr)
    return -1;
  if (start != nullptr && hooks.rangeFilter == nullptr) return -1;
  StateRows rows{&c, &run, data->layout->n - 1};
  // The run record goes back to the run model however the pass ends: the later stages' callbacks
  // read it from there.
  struct Restore {
    FilterRun& record;
    SspRunModel& run;
    ~Restore() { fresh(record, &run); }
  } restore{*record, run};
  SspStatePassSteps steps;
  steps.system = system;
  steps.data = data;
  steps.run = record;
  steps.prepare = [&hooks, &run] {
    int32_t status = hooks.evalProgram != nullptr ? hooks.evalProgram(hooks.user, run) : 0;
    if (status == 0 && hooks.buildSystem != nullptr)
      status = hooks.buildSystem(hooks.user, run, 0, 0.0, 1, 0);
    if (status == 0 && hooks.evalAtTime != nullptr) status = hooks.evalAtTime(hooks.user, run, 1);
    return status;
  };
  // The filter keeps the augmented form to the end, as the smoother needs it.
  steps.clear = [&rows](FilterRun& pass) { fresh(pass, &rows).projectionAtEnd = 1; };
  steps.filter = [&](FilterRun& pass) {
    return start != nullptr ? hooks.rangeFilter(hooks.user, system, data, &pass, startMode, start)
                            : ssnDiffuseFilter(system, data, &pass);
  };
  steps.rebuild = [&hooks, &run] {
    return hooks.buildSystem != nullptr ? hooks.buildSystem(hooks.user, run, 0, 0.0, 1, 1) : 0;
  };
  steps.row = stateRowB;
  return sspRunStatePass(c, steps);
}

int32_t sspCopyFilterState(const SspFilterState& from, HostPool* pool, SspFilterState& to) {
  to = from;
  if (from.block == nullptr || from.blockSize <= 0) return 0;
  double* block = rtPoolArray<double>(pool, from.blockSize);
  if (block == nullptr) return -1;
  std::copy(from.block, from.block + from.blockSize, block);
  to.block = block;
  const double* begin = from.block;
  const double* end = from.block + from.blockSize;
  for (double* SspFilterState::*part :
       {&SspFilterState::stateCovariance, &SspFilterState::crossBlock,
        &SspFilterState::secondAugCovariance, &SspFilterState::secondAugVector,
        &SspFilterState::augmentedVector, &SspFilterState::augmentedCovariance}) {
    const double* at = from.*part;
    if (at == nullptr) continue;
    if (at < begin || at > end) return -1;
    to.*part = block + (at - begin);
  }
  return 0;
}

}  // namespace ssm

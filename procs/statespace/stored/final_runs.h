// The final filter and smoother runs of the stored-model path and the scoring run: per BY
// group the result arrays (SspRunResults and the item records' value arrays), a first filter
// pass that collapses the diffuse part as soon as it can and stores the predictions and the
// filtered item values, a second pass that keeps the augmented form to the end for the
// smoother, and the smoother with the smoothed item values, additive-outlier estimates and the
// shock and break statistics. The scoring run starts the filter from a saved filter state and
// ends with the continuation that saves the state at the start of the stored window.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/scoring_records.h"
#include "statespace/filter_records.h"
#include "tidemark/host/abi.h"

namespace ssm {

// What the runs need of the program and the system builder and of the filter variants that
// start from a saved state. The run driver binds them; a null program or builder hook skips its
// step (a system built once, as the tests use), a null range hook fails the run with -1.
struct SspRunPassHooks {
  void* user = nullptr;
  // Loads the current parameter values into the program and runs it once.
  int32_t (*evalProgram)(void* user, SspRunModel& run) = nullptr;
  // Builds the system for time index t and spacing h (first-call and derivative flags).
  int32_t (*buildSystem)(void* user, SspRunModel& run, int32_t t, double h, int32_t firstCall,
                         int32_t derivatives) = nullptr;
  // Evaluates the programmed elements at time index t.
  int32_t (*evalAtTime)(void* user, SspRunModel& run, int32_t t) = nullptr;
  // The diffuse filter started from `state` instead of the initial conditions.
  int32_t (*rangeFilter)(void* user, const FilterSystem* system, FilterData* data, FilterRun* run,
                         int32_t startMode, SspFilterState* state) = nullptr;
  // The filter over the range that count2 and count1 give, from `state`, saving the state at
  // the range's end into it.
  int32_t (*rangeExtend)(void* user, const FilterSystem* system, FilterData* data,
                         FilterRun* run, int32_t startMode, int32_t count2, int32_t count1,
                         SspFilterState* state) = nullptr;
};

// The result arrays of the run from `pool` (zero-filled; predictions and filtered item values
// preset missing). 0, or -1 when an allocation fails or the run has no result or item records.
int32_t sspAllocRunResultsB(SspRunModel& run, HostPool* pool);

// The final filter and smoother run of a BY group after estimation. 0, -1 when the results
// cannot be allocated, or the status of the program, builder, first filter pass or smoother
// step that failed; the status is kept in the results' runStatus.
int32_t sspFinalFilter(SspRunModel& run, HostPool* pool, const SspRunPassHooks& hooks);

// The scoring and store run. With runFilter the results are allocated and the filter runs from
// `state` (with wantSmoothing a second pass and the smoother follow); without it `state` is
// filled from the initial conditions (-1 when its block cannot be had, runStatus untouched).
// Both end with the continuation over count2 and count1.
struct SspSmoothingRequest {
  int32_t runFilter = 0;
  int32_t startMode = 0;
  int32_t count1 = 0;
  int32_t count2 = 0;
  SspFilterState* state = nullptr;
};
int32_t sspSmoothingRun(SspRunModel& run, HostPool* pool, const SspSmoothingRequest& request,
                        const SspRunPassHooks& hooks);

// The callbacks the runs install in the run record (its user context is the run model).
void sspCbPredictionsB(FilterRun* filterRun, const FilterStepData* step,
                       const FilterStepOutputs* outputs, int32_t collapsed);
void sspCbSmoothedStepB(FilterRun* filterRun, const SmootherStoredState* stored,
                        const SmootherCumulants* cumulants, const SmoothedStateRecord* smoothed);
void sspCbShockChiSqB(FilterRun* filterRun, int32_t time, const double* betaHat,
                      const double* betaCovariance, double singularityTolerance,
                      const SmootherCumulants* cumulants);
void sspCbAuxResidualsB(FilterRun* filterRun, const ObservationDisturbances* record);

// Releases what the run model holds: the optimizer object and extension, the journal, the
// program object and executor, the BY and parse pools. Safe to call twice.
void sspFreeRunModel(SspRunModel& run);

}  // namespace ssm

// The filter runs of a stored-model BY group that start from a saved filter state: the filter
// over a group's data from the state at the start of its stored window (the scoring run), and
// the filter over the time points before the window that saves the state it reaches at the
// window's start (the estimation run, and the scoring run for the next store). Both are the
// shared diffuse filter with a resume record; the system comes through the run's tables.
// Also the binding of the final and scoring runs' hooks to the stored-model routines.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/stored/run_build_system.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "procs/statespace/stored/scoring_records.h"
#include "statespace/filter_records.h"

namespace ssm {

// Status of a saved state that does not fit the filter's records (its dimensions, or a block
// shorter than they need).
inline constexpr int32_t kSspFilterStateMismatch = -1;

// The filter over every time point of `data`, its first predicted record taken from `state`
// (its diffuse part too) instead of the initial conditions. With `continuation` > 0 the state
// is first moved on by one transition (time point 0's system): it is the state one step before
// the data. The state is not changed. 0, kSspFilterStateMismatch, or the filter's status.
int32_t sspFilterFromState(const FilterSystem* system, FilterData* data, FilterRun* run,
                           int32_t continuation, SspFilterState* state);

// From `state` (moved on by one transition with `continuation` > 0) the filter over the time
// points 0 .. c - L - 1, after which the predicted record of time point c - L (the start of a
// window of L time points ending at the last data time count c) is written back into `state`.
// Nothing runs and `state` stays as it came when c - L <= 0. 0, kSspFilterStateMismatch, or
// the filter's status.
int32_t sspFilterPrefix(const FilterSystem* system, FilterData* data, FilterRun* run,
                        int32_t continuation, int32_t lastDataCount, int32_t windowLength,
                        SspFilterState* state);

// Whether a saved state is the initial conditions of a system of `stateDim` states and
// `diffuseCount` augmented columns whose diffuse loading is `diffuseLoading`: its cross block
// is that loading and nothing has been learnt of the augmented vector (the state a stored window
// that starts with the data keeps). False when the dimensions differ.
bool sspFilterStateAtStart(const SspFilterState& state, int32_t stateDim, int32_t diffuseCount,
                           const double* diffuseLoading);

// What a saved state tells of the equations' pre-sample terms (presample_terms.h). Term k
// enters at time row k of the data, so in the state at the start of time row s the terms
// k <= s have entered (their column of the cross block, or their diagonal of S, is not 0) and
// the others are still exactly 0: the state tells s while some term is pending.
inline constexpr int32_t kSspNoPendingTerms = -1;       // every term has entered, or there are none
inline constexpr int32_t kSspPendingTermsUnclear = -2;  // the pattern fits no time row

// The time rows of the data before the saved state, when some pre-sample term is still
// pending; kSspNoPendingTerms, or kSspPendingTermsUnclear when the entered and pending terms fit
// no start (or every term is pending and the state is not the initial conditions). The lag
// shape and each response's first lag column are the run's; the dimensions and the diffuse
// loading as for sspFilterStateAtStart.
int32_t sspPresampleRowsBefore(const SspFilterState& state, const SspLagShape& shape,
                               const int32_t* firstLagColumns, int32_t stateDim,
                               int32_t diffuseCount, const double* diffuseLoading);

// What the hooks of the final and scoring runs call: the system builder of the run and the
// per-time program evaluation's set-up. Owned by the driver; it must outlive the runs.
struct SspRunHookBinding {
  SspSystemBuilder* builder = nullptr;
  const SspProgramAtTimeSetup* atTime = nullptr;
};

// The hooks bound to the stored-model routines: evalProgram to sspEvalProgram, buildSystem to
// sspBuildSystem with the binding's builder, evalAtTime to sspEvalProgramAtTime with the
// binding's set-up in mode 0 (the final and scoring runs' mode), rangeFilter to
// sspFilterFromState and rangeExtend to sspFilterPrefix (count2 the last data time count,
// count1 the window length). A binding without a builder or set-up leaves that hook empty.
SspRunPassHooks sspBindRunPassHooks(SspRunHookBinding& binding);

}  // namespace ssm

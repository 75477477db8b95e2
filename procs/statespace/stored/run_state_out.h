// The OUTPUT statement's per-time state data set (OUTSTATE$=) and augmented-estimate data set
// (OUTDELTA$=) on the stored-model and scoring paths: the rows come from the run model's filter
// records, written through the same row writers as on the main path.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/scoring_records.h"

namespace ssm {

// The state data set's rows of the current BY group: the system rebuilt at the final parameter
// values, one more filter pass that keeps the augmented form to the end, and the smoother with
// the row writer (rows in descending time order). The filter starts from `start` when it is
// given (the scoring path's stored state, moved on by one transition with `startMode` > 0) and
// from the initial conditions otherwise. 0 when the data set is not open; else the status of
// the program, the builder, the filter or the smoother.
int32_t sspStateOutPassB(SspContext& context, SspRunModel& run, const SspRunPassHooks& hooks,
                         SspFilterState* start, int32_t startMode);

// A copy of `from` whose block comes from `pool`, for a pass that must start from a state the
// run overwrites before it: 0, or -1 when the pool refuses memory or a part of `from` lies
// outside its block.
int32_t sspCopyFilterState(const SspFilterState& from, HostPool* pool, SspFilterState& to);

}  // namespace ssm

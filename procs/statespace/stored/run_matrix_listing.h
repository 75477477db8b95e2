// The system-matrix listing of the stored-model path: per STATE and TREND item that asks for it,
// in an output group of its name, the item's blocks of the transition, disturbance covariance
// and initial covariance (also as correlations) and a VARMA block's AR and MA matrices, from
// the run's system storage. The run driver calls it once per BY group after the fit summary
// and before the final filter run; the system is first rebuilt for the group's second time
// point (its data row and the spacing before it), as the main path lists it. The scoring path
// has no listing.
#pragma once

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/stored/run_model.h"

namespace ssm {

// Rebuilds the system at the second time point through hooks.buildSystem (time index 0, the
// spacing before time point 1, first call, no derivatives) after the program has run over
// that time point's data row (the item model's program hook), then lists every STATE item
// (`sspTabStateMatricesB`) and every TREND item. A failed program run only skips the rebuild.
// Nothing, not even the rebuild, under NOPRINT.
void sspTabSystemMatricesB(SspContext& context, SspRunModel& run, const SspRunSystem& system,
                           const SspRunPassHooks& hooks);
// The listing of STATE item i.
void sspTabStateMatricesB(SspContext& context, const SspRunModel& run, const SspRunSystem& system,
                          int32_t i);
// The listing of TREND item i.
void sspTabTrendMatricesB(SspContext& context, const SspRunModel& run, const SspRunSystem& system,
                          int32_t i);

}  // namespace ssm

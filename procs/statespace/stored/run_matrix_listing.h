// The stored-model path's view of the system-matrix listing: per STATE and TREND item that asks
// for it the item's blocks of the transition, disturbance covariance and initial covariance
// (also as correlations) and a VARMA block's AR and MA matrices, from the run's system storage,
// which the shared writer lists (output/system_matrix_tables.h). The run driver lists once per
// BY group after the fit summary and before the final filter run; the system is first rebuilt
// for the group's second time point (its data row and the spacing before it). The scoring path
// has no listing.
#pragma once

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/system_matrix_tables.h"
#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/stored/final_runs.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The listing of the declarations' items asking for tables (output/system_matrix_tables
// `sspItemMatrixRequestsOf`, the items the run model is copied from), cut from the run's system
// storage, for the shared writer (sspWriteSystemMatrices). The one rule of this path's own: a
// full VARMA side shows its factors only with the block's detailed factor parameters. Its
// rebuild at the second time point runs the program over that time point's data row (the item
// model's program hook), then hooks.buildSystem (time index 0, the spacing before time point 1,
// first call, no derivatives). `run` and `hooks` must outlive the listing.
SspSystemListing sspRunSystemListing(const SspStatementDecls& decls, SspRunModel& run,
                                     const SspRunSystem& system, const SspRunPassHooks& hooks);

}  // namespace ssm

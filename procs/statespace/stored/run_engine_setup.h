// The filter set-up of a stored-model BY group: the system table bound to the group's builder
// and the filter workspace in the storage mode the group's passes need. The runs of this path
// evaluate the model at fixed parameter values, so no derivative records are set up.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_filter_records.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "procs/statespace/stored/run_system_ops.h"

struct HostPool;

namespace ssm {

// The table's context of a BY group (the driver's, living as long as the group).
struct SspRunEngine {
  SspRunSystemOpsContext system;
};

// What the set-up needs to know of the run.
struct SspEngineSetupRequest {
  HostPool* pool = nullptr;           // the BY group's
  FilterObsLayout* layout = nullptr;  // the group's time points and values per time point
  int32_t smoothing = 0;              // a smoothing pass follows: the states are kept
  int32_t fileStore = 0;              // keep the per-step results in a temporary file
};

// Binds the run's filter system (sspInitRunModel's) to the engine's system table and creates
// the workspace: with smoothing it keeps the states, otherwise only the likelihood's terms
// (sspWorkspaceMode). 0, -1 without the filter system, layout or builder, or the workspace's
// status.
int32_t sspEngineSetupB(SspRunModel& run, SspRunEngine& engine,
                        const SspEngineSetupRequest& request);

// What an evaluation at fixed parameters needs besides the engine.
struct SspEvalOnceSetup {
  const SspProgramAtTimeSetup* atTime = nullptr;  // null: no per-time program evaluation
  // The passes carry the second augmentation (regression effects that stay after the
  // collapse): the deviance then takes the matching variant.
  int32_t secondAugmentation = 0;
};

// The diffuse deviance (minus twice the diffuse log likelihood, the main path's measure) at
// the current parameter values: the named parameters into their program symbols, the program
// at the time points and once, the initial build, one filter pass through the engine's tables.
// 0 with the value in `out`; otherwise the failing step's status (program, build, filter or a
// set-time call) with the host's missing value in `out`, which it also gets when the deviance
// comes with a warning (a negative quadratic form, no degrees of freedom left).
int32_t sspEvalOnce(SspRunModel& run, SspRunEngine& engine, const SspEvalOnceSetup& setup,
                    double& out);

}  // namespace ssm

// The filter set-up of a stored-model BY group: the system and derivative tables bound to the
// group's builder and derivative targets, the filter workspace in the storage mode the group's
// passes need, and the derivative records of the gradient passes.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_run_block_ops.h"
#include "procs/statespace/ssm_run_filter_records.h"

struct HostPool;

namespace ssm {

// The tables' contexts of a BY group (the driver's, living as long as the group).
struct SspRunEngine {
  SspRunSystemOpsContext system;
  SspRunBlockOpsContext blocks;
};

// What the set-up needs to know of the run.
struct SspEngineSetupRequest {
  HostPool* pool = nullptr;           // the BY group's
  FilterObsLayout* layout = nullptr;  // the group's time points and values per time point
  int32_t smoothing = 0;              // a smoothing pass follows: the states are kept
  int32_t inactiveCount = 0;          // parameters left out of the derivative passes
  int32_t adjoint = 0;                // the adjoint gradient is used
  int32_t adjointMode = 0;            // the storage mode the adjoint gradient needs
  int32_t fileStore = 0;              // keep the per-step results in a temporary file
  int32_t derivatives = 0;            // the passes carry derivative records
  int32_t printLevel = 0;             // above 4 a records failure is the group's failure
};

// The storage mode of the group's workspace: states kept for smoothing; the per-value results
// when parameters are left out of the derivative passes; the likelihood alone otherwise; with
// the adjoint gradient at least the mode it needs.
int32_t sspEngineWorkspaceMode(const SspEngineSetupRequest& request, int32_t parmCount);

// Records per file transfer of the per-step store: 10 for at most 1000 time points, else 100.
int32_t sspEngineBlockCount(int32_t timePoints);

// Binds the run's filter system (sspInitRunModel's) to the engine's tables, creates the
// workspace and, when the request asks for derivatives and the run has parameters, the
// derivative records. 0; the workspace's status; the records' status with a print level above
// 4 (otherwise `derivativesUnavailable` is set and the group goes on without them).
int32_t sspEngineSetupB(SspRunModel& run, SspRunEngine& engine,
                        const SspEngineSetupRequest& request, int32_t& derivativesUnavailable);

}  // namespace ssm

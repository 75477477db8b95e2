// The filter set-up of a stored-model BY group: the system and derivative tables bound to the
// group's builder and derivative targets, the filter workspace in the storage mode the group's
// passes need, and the derivative records of the gradient passes.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_block_ops.h"
#include "procs/statespace/stored/run_filter_records.h"
#include "procs/statespace/stored/run_program_at_time.h"

struct HostPool;

namespace ssm {

// The tables' contexts of a BY group (the driver's, living as long as the group).
struct SspRunEngine {
  SspRunSystemOpsContext system;
  SspRunBlockOpsContext blocks;
  // Written by the set-up: the parameters whose derivative filters run (0 without records).
  int32_t activeCount = 0;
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
  // Keep the run's inactive parameters (the model part's cleared list) in the sensitivity
  // passes all the same.
  int32_t ignoreInactive = 0;
  // The observation-variance derivative rows the gradient filter reads (none when unbound).
  SspObsDerivHook obsDerivs;
  // Per parameter what its derivative reaches (the layout's derivativeKinds): 0 only the
  // covariances, 1 only T, 2 both. The gradient filter forms the dT products of a parameter
  // only when its kind is not 0. Null: every parameter counts as reaching both.
  const int32_t* parmKinds = nullptr;
};

// Whether the run's copy of the procedure's options asks for the adjoint gradient and the run
// did not switch it off (NOEFFDER): the workspace then keeps what that gradient reads.
bool sspRunAsksAdjoint(const SspRunModel& run);

// The storage mode of the group's workspace by the rule of both paths (sspWorkspaceMode): the
// per-value results are read when parameters are left out of the derivative passes.
int32_t sspEngineWorkspaceMode(const SspEngineSetupRequest& request, int32_t parmCount);

// Binds the run's filter system (sspInitRunModel's) to the engine's tables, creates the
// workspace and, when the request asks for derivatives and the run has parameters, the
// derivative records with their active flags (sspSetActiveParmsB) and the observation-variance
// derivative rows. 0; the workspace's status; the records' status with a print level above
// 4 (otherwise `derivativesUnavailable` is set and the group goes on without them).
int32_t sspEngineSetupB(SspRunModel& run, SspRunEngine& engine,
                        const SspEngineSetupRequest& request, int32_t& derivativesUnavailable);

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

// The hand-off of a built UCM's parameter problem to the host's optimization service: the
// options record with the engine's defaults, the bounds of the free values, the objective and
// gradient callbacks (minus the log likelihood without its constant, in the optimizer's
// coordinates), and the results read back after the run.
#pragma once

#include <cstdint>

#include "engines/ucm/state_space_build.h"
#include "tidemark/host/optimizer_abi.h"

// What a run leaves behind: the status and its class, the counts, and at the estimates the
// objective, its gradient and the packed second derivatives in the optimizer's coordinates.
struct UcmOptimizerRun {
  int32_t status;
  int32_t convergenceClass;  // 0 success, 1 stopped at a limit, 2 rounding or failure, 3 other
  int32_t iterations;
  int32_t functionCalls;
  int32_t gradientCalls;
  int32_t paramCount;
  double objective;
  double* gradient;           // k (from the run's pool)
  double* secondDerivatives;  // packed k
};

// Writes the engine's defaults into an options record (a caller may then change fields).
void ucmDefaultOptimizerOptions(OptimizerOptions& options);

// Runs the optimizer on the free values of `stateSpace.model` (moved in place to the
// estimates) with the technique of the description (0: objective only; otherwise with the
// analytic gradient; 2 or more: a profiled search whose model allows it is evaluated once more
// at the estimates, objective, gradient and scale). `given` are the caller's options or null;
// `userStart` says the coordinates hold the user's start values. Results into *run (arrays from
// `pool`); with `stateSpace.history.requested`, a record of each accepted iteration into
// `stateSpace.history` (from `pool` as well). Returns 0, kUcmNoMemory, 1 when that last evaluation
// failed, kUcmDiffuseUnresolved when its filter pass left the diffuse part unresolved (the
// objective missing in both cases), or the optimizer's status when it is negative other than -5, -8
// and -9 (those still give results, with their class).
int32_t ucmRunOptimizer(UcmStateSpace& stateSpace, const uv_ucm& description,
                        OptimizerObject* optimizer, const OptimizerOptions* given,
                        int32_t userStart, HostPool* pool, UcmOptimizerRun* run);

// The objective, gradient and second derivatives at the model's free values, without a search
// (the optimizer's evaluate method); results into *run as ucmRunOptimizer gives them. Of the
// caller's options (`given`, may be null) only the flag of forward second derivatives applies.
int32_t ucmEvaluateAtOptimum(UcmStateSpace& stateSpace, const uv_ucm& description,
                             OptimizerObject* optimizer, HostPool* pool, UcmOptimizerRun* run,
                             const OptimizerOptions* given = nullptr);

// The class of an optimizer status.
int32_t ucmConvergenceClass(int32_t status);

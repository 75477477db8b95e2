// The optimizer run of a stored-model BY group: the objective of run_objective.h (with the
// sensitivity or the adjoint gradient) is minimized over the parameters within their bounds by
// the run's engine object `vxpirt` or, when the run chose the other optimizer, by `vxdoltan`
// loaded for the call. The objective record receives the gradient and Hessian at the solution,
// the convergence verdict, the counts, the elapsed time, the iteration history and, when asked,
// the gradient checks at the start and at the solution; the run's SspRunEstimates, when there
// is one, is pointed at them for the tables.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/stored/run_objective_state.h"
#include "tidemark/host/optimizer_abi.h"

namespace ssm {

class SspScaledSearch;

// Statuses of the run besides the optimizers' own: the hand-off's (optimize_parameters.h), and
// the stored path's own status of an extension that cannot be loaded or instantiated.
inline constexpr int32_t kSspRunOptUnavailable = -1;
inline constexpr int32_t kSspRunOptNoGradient = kSspOptGradientFailed;
inline constexpr int32_t kSspRunOptNoHessian = kSspOptCovarianceFailed;
inline constexpr int32_t kSspRunOptNoOperation = kSspOptNoOperation;

// Estimates the group's parameters (run.model.parmValues: start point, then the solution).
// 0, or the status of the step that failed; the verdict is the objective record's optStatus
// (0 converged, 1 a limit, 2 no further progress, 3 failed; other codes as the optimizer gave).
int32_t sspOptimizeB(SspRunModel& run);

// One gradient check (optimization/gradient_check.h, kind SspGradCheckKind) of the run's
// objective at its current parameters into `store`. With a search (parameter_scaling.h) the
// steps and the bounds are those of its coordinates, the values the model's; without one, the
// parameters' own bounds. kSspRunObjectiveNoRecords (count 0) without the objective record,
// the parameters or the store's arrays.
int32_t sspGradientCheckB(SspRunModel& run, int32_t kind, SspGradCheckStore& store,
                          const SspScaledSearch* search = nullptr);

}  // namespace ssm

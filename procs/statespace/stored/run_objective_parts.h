// The steps that the value, sensitivity-gradient and adjoint evaluations of the stored-model
// objective share: the parameters into the program, the programmed elements and the system at
// the start, the evaluation's recovery point, and the likelihood of the finished pass.
#pragma once

#include <cstdint>

#include "procs/statespace/likelihood/objective_pass.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_objective_state.h"
#include "runtime/abort_handler.h"
#include "runtime/trap.h"

namespace ssm {

// The records an evaluation runs over; `ok` is false when one of them is missing.
struct SspRunEvalRecords {
  SspRunObjective* objective = nullptr;
  FilterSystem* system = nullptr;
  FilterData* data = nullptr;
  FilterRun* filterRun = nullptr;
  FilterModelState* state = nullptr;
  bool ok = false;
};
SspRunEvalRecords sspRunEvalRecords(SspRunModel& run);

// The evaluation's records and steps on the stored-model path (objective_pass.h), with the
// smoothed-disturbance gradient's hooks.
SspObjectivePass sspRunObjectivePass(SspRunModel& run, const SspRunEvalRecords& records);

// Named parameters into their program symbols, lastObjective missing, the programmed elements
// at time 0 (a failure ends the evaluation), the program once (not tested) and the system at
// `buildTime` with the first-call flag and `derivatives`. 0 or the failing step's status.
int32_t sspRunPrepareEvaluation(SspRunModel& run, SspRunObjective& objective, int32_t buildTime,
                                int32_t derivatives);

// One filter pass over the evaluation's records through the engine's tables: their cache and
// statuses cleared first, a set-time or derivative failure they recorded returned after it.
int32_t sspRunFilterPass(SspRunModel& run, const SspRunEvalRecords& records);

// The first failure the engine's tables recorded in the last pass (0 without an engine).
int32_t sspRunEngineStatus(const SspRunEvalRecords& records);

// Runs `body` (returning a status) under the evaluation's recovery point: a trap inside it
// ends the evaluation with the trap's code.
template <class Body>
int32_t sspRunGuardedEvaluation(Body&& body) {
  int32_t status = 0;
  HostJumpBuffer jump{};
  if (rtRunGuarded(rtAbortHandler, jump, [&] { status = body(); }))
    return jump.trapCode != 0 ? static_cast<int32_t>(jump.trapCode) : 1;
  return status;
}

}  // namespace ssm

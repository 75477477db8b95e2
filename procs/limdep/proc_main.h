// The top of the limited dependent variable procedure: the run handler the procedure descriptor
// names, and the step it runs (statements, checks, then the model's run).
#pragma once

#include <cstdint>
#include <functional>

#include "procs/limdep/frame/procedure_context.h"

namespace limdep {

// The descriptor's main routine: the host calls it once per step with its four arguments.
void ldvRunHandler(void*, void*, void*, void*);
// Runs `body` as the step's handler does: its result, the status of a step exit, or, when memory
// could not be had (std::bad_alloc, LdvAllocationFailure with the bytes), message 2006 and 1016.
int32_t ldvRunStepBody(ProcedureContext& context, const std::function<int32_t()>& body);
// One step over the kept host: gives the status the step ends with.
int32_t ldvRunProcedure(ProcedureContext& context);
// The set-up and BY-group driver; leaves its outcome in `status`.
void ldvRunModel(ProcedureContext& context);

}  // namespace limdep

// The main routine of a state space step and the step's life cycle: the context, the output
// manager, the statement front end, the pass over the BY groups, and the release of the step's
// objects exactly once, whichever of the main routine and the step-end callback runs first.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"
#include "procs/statespace/ssm_front_end.h"

namespace ssm {

// The output manager of the step: the output root the host gives, the manager object made in it
// and a back pointer to the context.
struct SspOutputManager {
  void* root;
  void* manager;
  SspContext* context;
};

// The main routine: the module's entry that the procedure descriptor names calls it once per
// step with the assembly and data steps the module binds. Ends the step through the host.
void sspProcMain(const SspAssemblySteps& steps);

// Runs one step on `context` (zero-filled, with its host set) and gives the step status. The
// release is done before it returns.
int32_t sspRunStep(SspContext& context, const SspAssemblySteps& steps);

// Creates the output manager of the step (outputManager, outputRecord); without a host output
// system both stay null and the step goes on.
void sspOpenOutputManager(SspContext& context);

// Releases the run objects once (runReleased): the optimizer objects, the compiler, the BY-group
// and run pools.
void sspFreeRun(SspContext& context);

// The release at the end of a step, guarded by runFreed and released so that it happens once:
// the run objects, then the output manager and the step pool.
void sspReleaseStep(SspContext& context);

// The step-end callback the host calls when it ends the step abnormally: the same release.
void sspOnStepAbort(void* context);

// What a host error during a BY group unwinds with: the BY-group pass marks the group failed and
// goes on with the next.
struct SspGroupAbandoned {};

// The host-error callback of the run: message 230 in the group's set-up, 231 for the first
// error of the estimation, 232 in the results and 233 otherwise; then the current BY group is
// abandoned (throws SspGroupAbandoned to the BY-group driver). Does not return.
[[noreturn]] void sspOnHostError(SspContext& context);

}  // namespace ssm

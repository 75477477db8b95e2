// The main routine of a state space step and the step's life cycle: the context, the output
// manager, the statement front end, the pass over the BY groups, and the release of the step's
// objects exactly once, whichever of the main routine and the step-end callback runs first.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/group_recovery.h"
#include "procs/statespace/frame/output_manager.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/step/front_end.h"
#include "tidemark/host/abi.h"

namespace ssm {

// The main routine: the module's entry that the procedure descriptor names calls it once per
// step with the assembly and data steps the module binds. Ends the step through the host.
void sspProcMain(const SspAssemblySteps& steps);

// Runs one step on `context` (zero-filled, with its host set) and gives the step status. The
// release is done before it returns.
int32_t sspRunStep(SspContext& context, const SspAssemblySteps& steps);

// Creates the output manager of the step (outputManager, outputRecord), binds the procedure's
// template store (sspBindTemplateStore) and reads the manager's attribute 1334 (whether the
// step's graphs are drawn) into outputFlag1334; without a host output system everything stays
// null and the step goes on.
void sspOpenOutputManager(SspContext& context);

// The template store of the step's tables: templateStore is the host's template-store object
// when the host holds QORHELP.TMPLNUV (after binding it to the step's tables), else null. A
// refused binding is logged as a warning; the step goes on.
void sspBindTemplateStore(SspContext& context);

// Releases the run objects once (runReleased): the optimizer objects, the compiler, the BY-group
// and run pools.
void sspFreeRun(SspContext& context);

// The release at the end of a step, guarded by runFreed and released so that it happens once:
// the run objects, then the output manager and the step pool.
void sspReleaseStep(SspContext& context);

// The step-end callback the host calls when it ends the step abnormally: the same release.
void sspOnStepAbort(void* context);

// The host-error callback of the run: message 230 in the group's set-up, 231 for the first
// error of the estimation, 232 in the results and 233 otherwise, the last three with the text
// of the error's kind (from its trap code: overflow, division by zero, an invalid operation, an
// undefined power, or any other); then the current BY group is abandoned (throws
// SspGroupAbandoned to the BY-group driver). Does not return.
[[noreturn]] void sspOnHostError(SspContext& context, uint32_t trapCode = 0);

// The step's host-error handler, installed once the statements are compiled and removed when
// the object goes (the end of the step). The host calls a step's abort handler through the trap
// frames of the thread's host context: the frame pushed here is the outermost of the run, so it
// is offered every trap that no guarded operation inside the run took. Inside a BY group the
// trap goes to sspOnHostError; outside one (the run set-up, the output data sets) the step ends
// with message 234 and kSspEndNoMemory. The host's own aborts (codes 0 and 12) are declined and
// go on to the host. Without a host context nothing is installed.
class SspHostErrorHandler {
 public:
  explicit SspHostErrorHandler(SspContext& context);
  ~SspHostErrorHandler();
  SspHostErrorHandler(const SspHostErrorHandler&) = delete;
  SspHostErrorHandler& operator=(const SspHostErrorHandler&) = delete;
  bool installed() const { return frame_ != nullptr; }

  // The frame's jump buffer comes first, so that the handler finds the record from the frame.
  struct Record {
    HostJumpBuffer jump;
    SspContext* context;
  };

 private:
  Record record_{};
  HostContext* hostContext_ = nullptr;
  HostTrapFrame* frame_ = nullptr;
};

}  // namespace ssm

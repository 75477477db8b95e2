// The procedure's one out-of-memory rule and its step exit.
#include <algorithm>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"

namespace limdep {

// Raises the context's status without ever lowering it and leaves the step by exception; a pool
// allocation that fails logs its size first, then takes that exit, so its callers never see null.
void ldvEndStep(ProcedureContext& context, int32_t status) {
  context.status = std::max(context.status, status);
  throw procs::ProcStepEnd{context.status};
}

void* ldvAllocZeroed(ProcedureContext& context, LdvPool& pool, int64_t size) {
  void* block = pool.allocate(size);
  if (block != nullptr) return block;
  ldvMessage(context, kProcError, kLdvMessageSet, 2006, {std::to_string(size)});
  ldvEndStep(context, kProcStatusNoMemory);
}

}  // namespace limdep

// The procedure's one out-of-memory rule and its step exit.
#include <algorithm>
#include <cstring>
#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/allocation_failure.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {

// Running out of memory is handled in two ways that share one message: the allocators log it and
// leave by ldvEndStep, while ldvReportAllocationFailure logs it and returns the status for the
// caller to pass on. Both only ever raise the context's status. The exit is a C++ exception, so
// callers in between are unwound and see no return value.
void ldvEndStep(ProcedureContext& context, int32_t status) {
  context.status = std::max(context.status, status);
  throw procs::ProcStepEnd{context.status};
}

void* ldvAllocZeroed(ProcedureContext& context, LdvPool& pool, int64_t size) {
  return ldvAllocZeroed(context, pool.hostPool(), size);
}

void* ldvAllocZeroed(ProcedureContext& context, HostPool* pool, int64_t size) {
  // A plain block (flag 0x2000), cleared here: not every pool clears what it hands out.
  void* block = pool != nullptr && pool->allocate != nullptr && size >= 0
                    ? pool->allocate(pool, size, 0x2000)
                    : nullptr;
  // A null pool, a pool without an allocate routine and a negative size all arrive here as a null
  // block.
  if (block != nullptr) {
    std::memset(block, 0, static_cast<size_t>(size));
    return block;
  }
  // The message must come first, because the next call does not return.
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory, {std::to_string(size)});
  ldvEndStep(context, kProcStatusNoMemory);
}

int32_t ldvReportAllocationFailure(ProcedureContext& context, int64_t bytes) {
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgOutOfMemory,
             {bytes >= 0 ? std::to_string(bytes) : std::string("an unknown number of")});
  context.status = std::max(context.status, int32_t{kProcStatusNoMemory});
  return kProcStatusNoMemory;
}

}  // namespace limdep

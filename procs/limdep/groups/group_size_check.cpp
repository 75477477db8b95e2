// A BY group's parameters against its observations and the process's memory.
#include "procs/limdep/groups/group_size_check.h"

#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/memory_need.h"

namespace limdep {

// Estimates the least memory a group's fit needs and turns a shortfall against the available bytes
// into an error message and a return of 1, so the caller can give the group up early.
int64_t ldvFitMemoryBytes(int64_t parameters, int64_t observations) {
  // With 10 parameters and 1000 observations this is 4*10*10*8 + 1000*10*8 = 3200 + 80000 = 83200
  // bytes.
  return rtSumBytes(rtProductBytes({4, parameters, parameters, 8}),
                    rtProductBytes({observations, parameters, 8}));
}

int32_t ldvCheckGroupSize(ProcedureContext& context, int64_t observations, int32_t parameterCount,
                          int64_t availableBytes) {
  const RtMemoryNeed need =
      rtMemoryNeedAgainst(ldvFitMemoryBytes(parameterCount, observations), availableBytes);
  if (need.fits) return 0;
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgFitTooLarge,
             {std::to_string(parameterCount), std::to_string(observations),
              rtMemoryText(need.needed), rtMemoryText(need.available)});
  return 1;
}

}  // namespace limdep

// A BY group's parameters against its observations and the process's memory.
#include "procs/limdep/group_size_check.h"

#include <algorithm>
#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/proc_context.h"
#include "procs/limdep/proc_messages.h"
#include "procs/limdep/proc_run_groups.h"
#include "runtime/memory_need.h"

namespace limdep {
namespace {

constexpr int32_t kMoreParametersThanValues = 3654;  // (688, 3654)
constexpr int32_t kFitTooLarge = 3655;               // (688, 3655)

}  // namespace

int64_t ldvFitMemoryBytes(int64_t parameters, int64_t observations) {
  return rtSumBytes(rtProductBytes({4, parameters, parameters, 8}),
                    rtProductBytes({observations, parameters, 8}));
}

int32_t ldvCheckGroupSize(ProcedureContext& context, const ModelSetup& setup,
                          const GroupReading& reading, int32_t parameterCount,
                          int64_t availableBytes) {
  // Each response value of a kept observation is one piece of information about the
  // parameters; a likelihood over fewer of them than free parameters has no unique maximum.
  const int64_t responses = std::max<int64_t>(static_cast<int64_t>(setup.responses.size()), 1);
  const int64_t values = rtProductBytes({reading.kept(), responses});
  const int32_t free = ldvFreeParameterCount(setup);
  if (reading.kept() > 0 && free > values) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMoreParametersThanValues,
               {std::to_string(free), std::to_string(reading.kept()), std::to_string(values)});
    return 1;
  }
  const RtMemoryNeed need =
      rtMemoryNeedAgainst(ldvFitMemoryBytes(parameterCount, reading.kept()), availableBytes);
  if (need.fits) return 0;
  ldvMessage(context, kProcError, kLdvMessageSet, kFitTooLarge,
             {std::to_string(parameterCount), std::to_string(reading.kept()),
              rtMemoryText(need.needed), rtMemoryText(need.available)});
  return 1;
}

}  // namespace limdep

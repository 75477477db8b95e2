// The posterior sample's size against the process's memory.
#include "procs/limdep/bayes/draws_size.h"

#include <algorithm>
#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/memory_need.h"

namespace limdep {
namespace {

// Turns the draw, thinning and chain settings into a byte count for the sample and stops a run
// that would not fit, with one message showing the figures behind the count; an unset chain count
// falls back to the threads, and to at least one.
int64_t chainsOf(const BayesSettings& s) {
  return s.chainCount > 0 ? s.chainCount : std::max(s.threadCount, 1);
}
int64_t thinningOf(const BayesSettings& s) { return std::max(s.thinning, 1); }
int64_t keptDraws(const BayesSettings& s) {
  // Rounds up, so 10 draws thinned by 3 keep (10 + 3 - 1) / 3 = 4.
  return s.drawsPerThread <= 0 ? 0
                               : (int64_t{s.drawsPerThread} + thinningOf(s) - 1) / thinningOf(s);
}

}  // namespace

int64_t bayDrawMemoryBytes(const BayesSettings& settings, int32_t parameters) {
  // 1000 kept draws in each of 4 chains with 9 parameters need 2 x 4 x 1000 x 10 x 8 = 640000
  // bytes.
  return rtProductBytes(
      {2, chainsOf(settings), keptDraws(settings), std::max<int64_t>(parameters, 0) + 1, 8});
}

int32_t bayCheckDrawMemory(ProcedureContext& context, const BayesSettings& settings,
                           int32_t parameters, int64_t availableBytes) {
  const RtMemoryNeed need =
      rtMemoryNeedAgainst(bayDrawMemoryBytes(settings, parameters), availableBytes);
  if (need.fits) return 0;
  ldvMessage(context, kProcError, kLdvMessageSet, kMsgSampleTooLarge,
             {std::to_string(settings.drawsPerThread), std::to_string(thinningOf(settings)),
              std::to_string(keptDraws(settings)), std::to_string(parameters),
              std::to_string(chainsOf(settings)), rtMemoryText(need.needed),
              rtMemoryText(need.available)});
  return 1;
}

}  // namespace limdep

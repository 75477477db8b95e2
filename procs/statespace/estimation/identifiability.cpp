// The identifiability check of the parameters against a BY group's response values.
#include "procs/statespace/estimation/identifiability.h"

#include <cmath>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

}  // namespace

SspIdentifyingCounts sspIdentifyingCounts(const double* responses, int64_t count, int32_t diffuse,
                                          int32_t parms) {
  SspIdentifyingCounts counts;
  counts.diffuse = diffuse > 0 ? diffuse : 0;
  counts.parms = parms > 0 ? parms : 0;
  for (int64_t i = 0; responses != nullptr && i < count; ++i)
    if (!rtIsMissing(responses[i]) && std::isfinite(responses[i])) ++counts.values;
  return counts;
}

bool sspParmsIdentified(const SspIdentifyingCounts& counts) {
  return counts.values - counts.diffuse >= counts.parms;
}

bool sspCheckParmsIdentified(ProcHost* host, const SspIdentifyingCounts& counts) {
  if (sspParmsIdentified(counts)) return true;
  const int64_t terms = counts.values > counts.diffuse ? counts.values - counts.diffuse : 0;
  sspMessage(host, kProcError, kMsgNotIdentified,
             {std::to_string(counts.parms), std::to_string(counts.values),
              std::to_string(counts.diffuse), std::to_string(terms)});
  return false;
}

}  // namespace ssm

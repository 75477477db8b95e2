// The identifiability check of the parameters against a BY group's response values.
#include "procs/statespace/estimation/identifiability.h"

#include <cmath>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// Decides whether a group's responses can support the estimation, in two stages. One pass counts
// the usable values, and passes by series look for a second distinct value and for a series with
// none. The check then reads only those counts and reports the first reason that applies: an empty
// series, constant responses, then too few likelihood terms.
bool present(double value) { return !rtIsMissing(value) && std::isfinite(value); }

// Whether series j of the interleaved values has a value.
bool seriesPresent(const double* responses, int64_t count, int32_t seriesCount, int32_t j) {
  // With 2 series, series 1 is read at positions 1, 3, 5 and so on. The stride must be positive or
  // the loop would not advance.
  for (int64_t i = j; i < count; i += seriesCount)
    if (present(responses[i])) return true;
  return false;
}

// Whether series j of the interleaved values takes two different values.
bool seriesVaries(const double* responses, int64_t count, int32_t seriesCount, int32_t j) {
  // A flag marks the first value, since 0 is itself a possible response. Later values are compared
  // exactly.
  bool first = true;
  double seen = 0.0;
  for (int64_t i = j; i < count; i += seriesCount) {
    if (!present(responses[i])) continue;
    if (first) {
      seen = responses[i];
      first = false;
    } else if (responses[i] != seen) {
      return true;
    }
  }
  return false;
}

}  // namespace

SspIdentifyingCounts sspIdentifyingCounts(const double* responses, int64_t count, int32_t diffuse,
                                          int32_t parms, int32_t seriesCount) {
  SspIdentifyingCounts counts;
  counts.diffuse = diffuse > 0 ? diffuse : 0;
  counts.parms = parms > 0 ? parms : 0;
  // Without responses the counts stay at no values, nothing varying and no empty series.
  if (responses == nullptr) return counts;
  for (int64_t i = 0; i < count; ++i)
    if (present(responses[i])) ++counts.values;
  const int32_t series = seriesCount > 0 ? seriesCount : 1;
  // One varying series is enough, so the search stops there.
  for (int32_t j = 0; j < series && !counts.varying; ++j)
    counts.varying = seriesVaries(responses, count, series, j);
  // A single series without values is not marked here; its count of 0 values leaves it to the test
  // of terms.
  for (int32_t j = 0; j < series && series > 1 && counts.emptySeries < 0; ++j)
    if (!seriesPresent(responses, count, series, j)) counts.emptySeries = j;
  return counts;
}

bool sspParmsIdentified(const SspIdentifyingCounts& counts) {
  // Equality passes: 12 values less 3 diffuse elements identify 9 parameters but not 10.
  return counts.values - counts.diffuse >= counts.parms;
}

bool sspCheckParmsIdentified(ProcHost* host, const SspIdentifyingCounts& counts,
                             const std::vector<std::string>& responseNames) {
  if (counts.parms > 0 && counts.emptySeries >= 0) {
    const auto j = static_cast<size_t>(counts.emptySeries);
    sspMessage(host, kProcError, kMsgResponseAllMissing,
               {j < responseNames.size() ? responseNames[j] : std::to_string(j + 1),
                std::to_string(counts.parms)});
    return false;
  }
  // Groups with too few terms skip this test and get the message about terms below.
  if (sspParmsIdentified(counts) && counts.parms > 0 && counts.values > 0 && !counts.varying) {
    sspMessage(host, kProcError, kMsgConstantResponses,
               {std::to_string(counts.parms), std::to_string(counts.values)});
    return false;
  }
  if (sspParmsIdentified(counts)) return true;
  // The printed count stops at 0: 2 values with 3 diffuse elements show 0 terms, not -1.
  const int64_t terms = counts.values > counts.diffuse ? counts.values - counts.diffuse : 0;
  sspMessage(host, kProcError, kMsgNotIdentified,
             {std::to_string(counts.parms), std::to_string(counts.values),
              std::to_string(counts.diffuse), std::to_string(terms)});
  return false;
}

}  // namespace ssm

// The notes on a likelihood that cannot be evaluated: their level, and the note on a missing
// model value that both run paths give.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The level of a note on a likelihood that cannot be evaluated: a warning during the optimizer's
// search, an error otherwise.
inline int32_t sspEvaluationNoteLevel(const SspContext& context) {
  return context.estimation.optimizerSearching != 0 ? kProcWarning : kProcError;
}

// The note that the value of `symbol` in model item `item` is missing at observation
// `observation` (0-based), so that the likelihood cannot be evaluated at these parameter
// values. Only the first of a BY group is told (context.estimation.missingNoteCount counts
// them): later ones would repeat the one reason the group's evaluation fails.
void sspNoteMissingValue(SspContext& context, const std::string& symbol, const std::string& item,
                         int64_t observation);

}  // namespace ssm

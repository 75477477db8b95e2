// The level of the notes on a likelihood that cannot be evaluated.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The level of a note on a likelihood that cannot be evaluated: a warning during the optimizer's
// search, an error otherwise.
inline int32_t sspEvaluationNoteLevel(const SspContext& context) {
  return context.estimation.optimizerSearching != 0 ? kProcWarning : kProcError;
}

}  // namespace ssm

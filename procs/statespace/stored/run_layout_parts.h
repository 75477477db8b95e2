// The passes of the stored-model layout shared between its files: the response pass (lag
// states, response states and their rows) and the closing steps (transpose, product lists,
// derivative kinds and the diffuse loading check).
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"

namespace ssm {

// Diffuse columns, lag states and response states of every response from state e and column
// c on, with the lag rows and parameters (k continues) and the response states' rows.
int32_t sspLayoutResponses(SspModelPart& model, SspLayoutInputs& in, SspRunLayout& layout,
                           int32_t& e, int32_t& c, int32_t& k);

// T' and the pair lists of T P T' and T' P T, the per-parameter derivative kinds, and the unit
// initial variances of the diffuse rows with their check (the first and the last by the steps
// both paths share, model/system_assembly.h).
int32_t sspLayoutFinish(SspRunModel& run, const SspLayoutInputs& in, HostPool* pool,
                        SspRunLayout& layout);

}  // namespace ssm

// The memory of the posterior sample that NMC=, THIN= and the chains set, checked before the
// sampler starts: every kept draw holds a value of each sampled parameter, and the posterior
// summaries read the sample a second time in sorted copies.
#pragma once

#include <cstdint>

#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct ProcedureContext;

// The least bytes of the sample of `parameters` sampled parameters under `settings`: two
// doubles per parameter (and the log posterior) per kept draw, ceil(NMC / THIN) kept draws per
// chain. 0 when NMC= is left to the sampler's default; INT64_MAX when the count overflows.
int64_t bayDrawMemoryBytes(const BayesSettings& settings, int32_t parameters);

// 0 when the sample fits in `availableBytes`; 1 after the error message (688, 8012) that names
// NMC= and THIN=.
int32_t bayCheckDrawMemory(ProcedureContext& context, const BayesSettings& settings,
                           int32_t parameters, int64_t availableBytes);

}  // namespace limdep

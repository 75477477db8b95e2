// The passes of the stored-model layout shared between its files: the response pass (lag
// states with their coefficients and rows, response states and their rows) and the closing
// steps (transpose, product lists, derivative kinds and the diffuse loading check).
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"

namespace ssm {

// The lagged responses (DEPLAG terms) by the rules both paths share (model/lag_states.h,
// model/builtin_parms.h): their lag states placed from state t0 on, the free coefficients
// numbered from k into the run's parameter records, and the lag rows: a response's first lag row
// holds the t0 signal columns (values left for the system builder) and its lag entries (given
// values, else 0); each further lag row shifts the previous lag state down. 0, or
// kSspEntriesNoRoom.
int32_t sspLagRows(int32_t t0, SspRunSystem& system, int32_t& k, SspModelPart& model);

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

// The lagged responses of a stored-model run (DEPLAG terms): their lag states after the t0
// signal states, the state of every lag, the numbering of free lag coefficients and the
// transition rows of the lag states, by the rules both paths share (model/lag_states.h) into
// the run's system and parameter records.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Places the lag states from state t0 on, numbers the free coefficients from k (owner kind 3)
// and writes the lag rows: a response's first lag row holds the t0 signal columns (values left
// for the system builder) and its lag entries (given values, else 0); each further lag row
// shifts the previous lag state down. 0, or kSspEntriesNoRoom.
int32_t sspLagRows(int32_t t0, SspRunSystem& system, int32_t& k, SspModelPart& model);

}  // namespace ssm

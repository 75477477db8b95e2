// The derivatives by the built-in parameters that enter a single entry of the system, as both
// run paths take them: an irregular's variance carried in the state (its state's diagonal in
// both covariances) and a DEPLAG coefficient (its entry of T, in the first lag row of the
// response whose equation holds it). The places are the parameters' records'
// (model/builtin_parms.h).
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"

namespace ssm {

// An irregular's variance carried as state `state` (negative: not carried, nothing to write) of
// a system of `stateDim` states: 1 on that state's diagonal of the packed derivative `packed`
// (dQ in step mode, dP0 in initial mode), which starts from zeros.
void sspCarriedIrregularDerivative(int32_t state, int32_t stateDim, double* packed);

// A DEPLAG coefficient at (row, column) of T: its unit entry of dT in step mode (initial 0);
// nothing in initial mode.
void sspLagCoefficientDerivative(int32_t row, int32_t column, int32_t initial,
                                 SspDerivRowWriter& transition);

}  // namespace ssm

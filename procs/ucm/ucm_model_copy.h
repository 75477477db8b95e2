// A deep copy of the procedure's component record: every array the record points at (input
// entries with their knots, the irregular's lag polynomials, seasons with their harmonic lists,
// block and spline seasons with their knot lists, cycles, dependent lags, transfer-function
// inputs) is copied into the caller's pool, so a copy can be changed, or fixed at a group's
// estimates, without reaching the run's record.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"

namespace ucm {

// 0 and *copy, or 101 (nothing in *copy) when the pool runs short or a count does not fit its
// array. The start values given by a parameter data set are the run's and stay shared.
int32_t ucpCopyModelRecord(const uv_ucm& source, HostPool* pool, uv_ucm** copy);

}  // namespace ucm

// The arrays in which the filter step leaves what it derives for one parameter that moves the
// loadings (statespace/filter_records.h, DerivativeItemOutputs), laid out in one block for the
// values of a time point. Both run paths' filter set-ups.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// The doubles of the block for `series` values per time point, `a` states and `b` diffuse
// columns: dZ x and 2 Z P dZ' (one each per value), P dZ' (a per value), dZ A and dZ A2 (b
// per value).
inline int64_t sspDerivativeOutputDoubles(int64_t series, int64_t a, int64_t b) {
  return series * (2 + a + 2 * b);
}

// The item's arrays in `block` (sspDerivativeOutputDoubles long); no diffuse rows without
// diffuse columns.
DerivativeItemOutputs sspDerivativeOutputsIn(double* block, int64_t series, int64_t a, int64_t b);

}  // namespace ssm

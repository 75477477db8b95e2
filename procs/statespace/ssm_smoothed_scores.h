// The pieces of the smoothed-disturbance scores that both run paths' gradients share: the
// smoothing step's r r' - N (the score of the disturbance covariance per unit, with the diffuse
// effects' correction) and the trace of such a sum against a covariance derivative over one
// item's block.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// S = r* r*' - N* of the smoothing step (packed of order m) in work + m(m+1)/2; `work` holds
// m(m+1) doubles. Null when the step carries no score cumulant.
const double* sspSmoothedScoreStep(const SmoothedStateRecord& smoothed, int32_t m, double* work);

// sum over the block [first, first + order) of S[p,q] G[p,q] (each off-diagonal pair counted
// twice), or over its diagonal only; S and G packed symmetric.
double sspCovBlockTrace(const double* S, const double* G, int64_t first, int64_t order,
                        bool diagonalOnly);

}  // namespace ssm

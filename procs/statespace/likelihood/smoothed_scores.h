// The pieces of the smoothed-disturbance scores that both run paths' gradients share: the
// smoothing step's r r' - N (the score of the disturbance covariance per unit, with the diffuse
// effects' correction), the trace of such a sum against a covariance derivative over one item's
// block, and the score of an observation's loading row.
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

// The score of the loading row z of one observation value (m values) in `score`:
//   d log L / d z = E[(y - z'a - x'beta) a | y] / H = u a-hat - (V z + C x) / H,
// with H the value's noise variance (positive), u its smoothing error, a-hat, V and C the
// smoothed state of its time, its variance and its covariance with the d diffuse effects (C is
// left out when d is 0 or x is null), x the value's row of the diffuse columns.
void sspLoadingScore(const SmoothedStateRecord& smoothed, const double* z, const double* x,
                     int32_t d, double H, double u, int32_t m, double* score);

}  // namespace ssm

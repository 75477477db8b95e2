// The break statistics of the smoothing runs of both run paths: from the smoother's cumulants
// of one time point, the shock to the state x = r + R d with its variance V = N - R S R' (r and
// N without augmented columns), and per checked STATE or TREND block the chi-square statistic
// x_b' V_b^- x_b of each sub-block and the z statistic x_i / sqrt(V_ii) of each element.
#pragma once

#include <cstdint>

#include "runtime/numeric_limits.h"
#include "statespace/filter_records.h"

namespace ssm {

// The tolerance of the generalized inverses of the break statistics.
inline constexpr double kSspBreakTolerance = kRtSqrtHalfEpsilonRounded;
// An element variance not above this gives a z statistic of 0.
inline constexpr double kSspBreakVarianceFloor = 1e-12;

// One checked block of `len` state elements from `firstState`, split into `subBlocks` equal
// groups (1 for a STATE item, the cross-sections of a TREND item; none get an overall
// statistic when it is 0). The overall statistics of time t go to overallChiSq[t * subBlocks
// + b], the z values to elementZ[t * len + e]; a null array is not written.
struct SspBreakBlock {
  int32_t firstState = 0;
  int32_t len = 0;
  int32_t subBlocks = 1;
  double* overallChiSq = nullptr;
  double* elementZ = nullptr;
};

// Doubles of the scratch that sspBreakShock and sspBreakBlockStatistics share for state
// dimension n: 3 n(n+1)/2 + 2n.
int64_t sspBreakWorkDoubles(int32_t n);

// The shock x and its variance V of the time point held by `cumulants`, with the augmented
// estimate d and its packed covariance S (null, or no augmented columns: x = r, V = N). `work`
// holds sspBreakWorkDoubles(n); returns V at work[0] and x behind the block statistics' part.
struct SspBreakShock {
  const double* x = nullptr;
  const double* V = nullptr;  // packed
  double* blockWork = nullptr;
};
SspBreakShock sspBreakShock(const SmootherCumulants& cumulants, const double* d, const double* S,
                            double* work);

// The statistics of one block at time t; the block must lie inside the state (n elements).
// `pivots` holds n characters.
void sspBreakBlockStatistics(const SspBreakShock& shock, int32_t n, int32_t t,
                             const SspBreakBlock& block, char* pivots);

}  // namespace ssm

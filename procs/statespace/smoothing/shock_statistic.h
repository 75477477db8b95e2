// The chi-square statistic of a shock to the state: the smoother's effect vector and its
// covariance, corrected by the filter's augmented (diffuse and regression) estimate, and the
// quadratic form of the corrected vector in the generalized inverse of the corrected covariance.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

// The effect record the statistic reads: effect s (k values), its loading B on the m augmented
// columns (k by m, row-major) and its packed covariance V.
struct SspShockEffect {
  int32_t k;
  int32_t m;
  const double* s;
  const double* B;
  const double* V;
};

// u' G u with u = s + B p and G the generalized inverse of D = V - B Q B' (u = s, D = V when
// m = 0); 0 when m < 0. p is the augmented estimate and Q its packed covariance. `work` holds
// 3 k(k+1)/2 + k doubles (the first k(k+1)/2 receive G); `pivots` k characters.
double sspShockChiSquare(const SspShockEffect& effect, const double* p, const double* Q,
                         double tolerance, char* pivots, double* work);

// The statistic of a shock to the whole state at the smoother's time point, the rule of both
// run paths: the effect is the smoothing cumulant r with its loading R on the augmented columns
// and its covariance N, corrected by the filter's augmented estimate d and its packed covariance
// S; a tolerance that is not positive means the filter's singularity tolerance. `work` and
// `pivots` as for sspShockChiSquare with k the state dimension.
double sspStateShockChiSquare(const SmootherCumulants& cumulants, const double* d, const double* S,
                              double tolerance, char* pivots, double* work);

}  // namespace ssm

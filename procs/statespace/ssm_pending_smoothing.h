// Functions of the component values and of the shock statistic that the smoothing stage calls
// and that are not computed yet (ssm_pending_smoothing.cpp): declared here with the arguments
// the smoothing stage hands them.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"
#include "statespace/filter_records.h"

namespace ssm {

// The smoothed component values of time t (observation signal, IRREG items held in the state,
// the responses' state terms, TREND, COMP and EVAL items) from one smoother step. mode 1 is the
// smoothed mode; `augProducts` says whether productA (n by k) and productB (k by k) hold the
// augmented products of the step.
int32_t sspCbComponentValues(SspContext& context, int32_t mode, int32_t t,
                             const SmootherStoredState* stored, const SmoothedStateRecord* smoothed,
                             int32_t one, int32_t augProducts, const double* productA,
                             const double* productB);

// The filtered values of one TREND (kind 0) or COMP (kind 1) item at the m_t values of a time
// point that start at `offset`, from the filter's record of the step; collapsed is 1 once the
// filter has left its diffuse phase.
int32_t sspItemValues(SspContext& context, int32_t mode, int64_t offset, int32_t kind, int32_t item,
                      int32_t count, int32_t n, int32_t k, const double* regressionRows,
                      const double* observationRows, const FilterStateRecord* filtered,
                      const SmoothedStateRecord* smoothed, int32_t collapsed, int32_t augProducts,
                      const double* productA, const double* productB);

// The same for EVAL item `evalItem`.
int32_t sspEvalItemValues(SspContext& context, int32_t mode, int64_t offset, int32_t evalItem,
                          int32_t count, int32_t n, int32_t k, const double* regressionRows,
                          const double* observationRows, const FilterStateRecord* filtered,
                          const SmoothedStateRecord* smoothed, int32_t collapsed,
                          int32_t augProducts, const double* productA, const double* productB);

// The effect record the shock statistic reads: effect s (k values), its loading B on the m
// augmented columns (k by m, row-major) and its packed covariance V.
struct SspShockEffect {
  int32_t k;
  int32_t m;
  const double* s;
  const double* B;
  const double* V;
};

// The chi-square statistic of a state shock, corrected by the augmented estimate p and its
// packed covariance Q; the work area holds 3 k(k+1)/2 + k doubles.
double sspShockChiSquare(const SspShockEffect& effect, const double* p, const double* Q,
                         double tolerance, char* pivots, double* work);

}  // namespace ssm

// The derivatives of a cycle block by one of its own parameters that both run paths share: the
// damping's or the period's rows of dT and, through the damping, the covariances (the
// continuous-time variances over the gap, the discrete-time stationary covariance), a
// continuous-time cycle's variances by its damping or its variance, and a discrete-time cycle's
// covariances by an element of its disturbance covariance. The paths keep the cycle's
// damping, period and variances in different records, so the caller gives their current values.
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/derivatives/deriv_row_writer.h"

namespace ssm {

// A cycle of k series whose states start at `first` (the first halves, then the second halves)
// at its current damping and period, over the time gap.
struct SspCycleAt {
  int32_t first;
  int32_t k;
  double rho;
  double period;
  int32_t continuousTime;
  double gap;
  int32_t initial;  // 1: the initial covariance, else dT and the disturbance covariance
};

// The current disturbance variance of series i (0 <= i < k) of a continuous-time cycle.
struct SspCycleVariances {
  double (*at)(const void* source, int32_t series);
  const void* source;
};

// A continuous-time cycle's variances by the parameter (derivatives dRho of the damping and
// dVariance of series `series`' variance; every series when it is -1): added on the diagonal of
// both halves of each series into the packed `out`. Nothing without a variance source.
void sspContinuousCycleCovDerivative(const SspCycleAt& cycle, int32_t series, double dRho,
                                     double dVariance, const SspCycleVariances& variances,
                                     double* out);

// The cycle's damping (`damping`) or period as the parameter: in step mode the rows of dT (none
// for a period of 0); with `covariance` the damping's covariance terms as well, the continuous
// forms, or in initial mode the discrete-time stationary covariance Sigma / (1 - rho^2) through
// rho at the current disturbance covariance Q (its lower triangle with `fullForm`, else its
// diagonal), into the packed `out`.
struct SspCycleParmTerm {
  SspCycleAt cycle;
  bool damping;
  bool covariance;
  bool fullForm;
  const double* disturbanceCov;
  SspCycleVariances variances;
};
void sspCycleDampingPeriodDerivative(const SspCycleParmTerm& term, SspDerivRowWriter& transition,
                                     double* out);

// A discrete-time cycle's covariances by element (p, q) of its disturbance covariance option `f`
// (relative to the block): the element's derivative on both halves (`copies`) and, in initial
// mode, that of its stationary covariance Sigma / (1 - rho^2) at the current damping rho (0 for
// rho at 1 or more, where the cycle has no stationary start), added into the packed `out`.
void sspDiscreteCycleCovElementDerivative(const SspCovFormElement& f, const SspCovCopies& copies,
                                          int32_t p, int32_t q, double rho, int32_t initial,
                                          double* out);

}  // namespace ssm

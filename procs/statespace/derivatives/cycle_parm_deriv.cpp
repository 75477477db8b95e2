// A cycle block's damping, period and continuous-time variance derivatives.
#include "procs/statespace/derivatives/cycle_parm_deriv.h"

#include <algorithm>

#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {

void sspContinuousCycleCovDerivative(const SspCycleAt& c, int32_t series, double dRho,
                                     double dVariance, const SspCycleVariances& variances,
                                     double* out) {
  // A cycle without a disturbance has no variance source, so its derivative stays zero.
  if (variances.at == nullptr || out == nullptr) return;
  const int32_t m = c.k > 0 ? c.k : 1;
  const int32_t f = c.first;
  const int32_t begin = series < 0 ? 0 : series;
  // The upper bound is clipped to m, so a series at or past m gives an empty loop. With m = 3,
  // series 1 runs over 1 only and -1 runs over 0 to 2.
  const int32_t end = series < 0 ? m : std::min(series + 1, m);
  for (int32_t i = begin; i < end; ++i) {
    const double d = sspContinuousCycleVarianceDerivative(
        {c.rho, variances.at(variances.source, i), c.gap, c.initial, dRho, dVariance});
    // Both halves of a series share one variance, so d is added twice: for f = 4, m = 2, i = 1 at
    // (5, 5) and (7, 7).
    sspPackedAt(out, f + i, f + i) += d;
    sspPackedAt(out, f + m + i, f + m + i) += d;
  }
}

void sspDiscreteCycleCovElementDerivative(const SspCovFormElement& f, const SspCovCopies& copies,
                                          int32_t p, int32_t q, double rho, int32_t initial,
                                          double* out) {
  // The stationary scale multiplies the element's derivative before it is copied; rho = 0.5 gives
  // 1 / 0.75, about 1.333.
  sspCovFormElementOnCopies(f, copies, p, q, initial != 0 ? sspCycleStationaryScale(rho) : 1.0,
                            out);
}

void sspCycleDampingPeriodDerivative(const SspCycleParmTerm& term, SspDerivRowWriter& transition,
                                     double* out) {
  const SspCycleAt& c = term.cycle;
  const int32_t k = c.k > 0 ? c.k : 1;
  const double dRho = term.damping ? 1.0 : 0.0;
  // The weights dRho and 1 - dRho are (1, 0) for the damping and (0, 1) for the period, so one
  // routine serves both.
  if (c.initial == 0 && c.period != 0.0)
    sspCycleDerivRows(transition, c.first, k,
                      sspCycleRotationDerivative({c.rho, c.period, c.continuousTime != 0 ? 1 : 0,
                                                  c.gap, dRho, 1.0 - dRho}));
  // The period enters no covariance, so only the damping goes on.
  if (!term.damping || !term.covariance) return;
  if (c.continuousTime != 0) {
    // The damping is common to the whole cycle, hence series -1, with the variances held fixed.
    sspContinuousCycleCovDerivative(c, -1, 1.0, 0.0, term.variances, out);
  } else if (c.initial != 0) {
    sspCycleStationaryDampingDerivative(term.disturbanceCov, c.first, k, term.fullForm, c.rho, 1.0,
                                        out);
  }
}

}  // namespace ssm

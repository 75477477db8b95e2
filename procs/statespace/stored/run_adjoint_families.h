// The covariance scores of a stored-model adjoint evaluation, formed after its smoothing pass:
// for every parameter whose covariance terms do not change from step to step, half the trace
// of its disturbance-covariance derivative against the summed smoother information
// sum_t (r_t r_t' - N_t), and half the trace of its initial-covariance derivative against
// r_0 r_0' - N_0, by the families both run paths share over the run's view of them. Each
// parameter's derivative is built once: dQ over the steps' common gap, dP0 at spacing 1. Also the
// blockwise generalized inverse of the disturbance covariance that the smoothing pass's storage
// mode 3 uses.
#pragma once

#include <cstdint>

#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/run_deriv_targets.h"

namespace ssm {

// The smoothing pass's sums and which parameters the families leave out.
struct SspAdjointFamilyInputs {
  const double* disturbanceAdjoint;  // sum over t >= 1 of r_t r_t' - N_t, packed of order m
  const double* initialAdjoint;      // r_0 r_0' - N_0, packed of order m
  // Per parameter (named first): 1 when its score comes from elsewhere (the filter's
  // derivative pass, or the per-step traces of spacing-dependent terms). Null: none.
  const uint8_t* tracedElsewhere;
  // The gap of the disturbance steps, which the parameters the families serve share (the
  // gap before time point 1): their dQ are built over it.
  double gap = 1.0;
};

// What the run's view of the covariance families reads: the run, the objective's derivative
// targets without the carried responses' rows (those rows change with the time point and are
// traced per step), and the inputs.
struct SspRunCovFamily {
  SspRunModel* run = nullptr;
  SspRunDerivTargets targets;
  const SspAdjointFamilyInputs* in = nullptr;
};

// The run's view of the shared covariance families (likelihood/smoothed_scores.h) over
// `family`, which it fills: the named parameters (entries 0 .. n1 - 1) and the unnamed ones
// with a covariance block (n1 + j) that the inputs do not leave out, dQ built over the inputs'
// gap.
SspCovFamilyView sspRunCovFamilyView(SspRunModel& run, const SspRunDerivTargets& targets,
                                     const SspAdjointFamilyInputs& inputs, SspRunCovFamily* family);

// The blockwise generalized inverse of Q (packed, order m) into `inverse` (zeroed by the
// caller): every STATE block with a disturbance covariance, then every TREND series; a scalar
// or diagonal form inverts its variances (those at 1e-12 or below give 0, not infinity), a full
// form, a VARMA block with moving-average terms (whatever its innovation covariance's form) and
// the trends other than 101 to 103 take the generalized inverse of their block.
// `work` holds 2 b(b+1)/2 + 2 b doubles for the widest block b (b <= m: m (m + 3) doubles do).
void sspDisturbanceInverseB(const SspModelPart& model, const double* Q, int32_t m, double* inverse,
                            double* work);

}  // namespace ssm

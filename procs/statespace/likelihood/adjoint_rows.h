// Which parameter rows the adjoint gradient serves from the smoothed disturbances, and the
// contributions it forms for them: traces of r r' - N against a covariance derivative.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/likelihood/smoothed_scores.h"

namespace ssm {

// Whether a row served by the smoothing pass has a disturbance-covariance derivative that
// changes with time (its trace is then taken at every smoothing step).
bool sspAdjointRowVaries(const SspContext& context, int32_t row);

// The row's covariance derivative: dP0 (elementDerivCov2) with initial 1, else dQ
// (elementDerivCov) of the transition from time t over `gap`. 0, or the derivative's status.
int32_t sspAdjointFillCov(SspContext& context, int32_t row, int32_t initial, double gap, int32_t t);

// sspAdjointFillCov over a context, as a covariance trace's derivative (SspCovTraceRows).
int32_t sspAdjointTraceDerivative(void* context, int32_t row, int32_t initial, double gap,
                                  int32_t t);

// Whether row `row` is a PARMS row that the smoothing pass serves and that has derivative
// loading rows: its loading score needs the smoothed states (a workspace that keeps them).
bool sspAdjointLoadingRow(const SspContext& context, int32_t row);

// The context's view of the covariance families after the smoothing pass (the sums and
// derivatives of its estimation and model records; the rows the pass serves whose covariance
// derivative does not change with time).
SspCovFamilyView sspAdjointCovFamilies(SspContext& context);

}  // namespace ssm

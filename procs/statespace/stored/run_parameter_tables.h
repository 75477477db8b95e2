// The parameter estimate tables of the stored-model path: after the regression tables, the
// covariance of the estimates from the generalized inverse of the Hessian the optimizer run
// left, then NamedParameterEstimates and ParameterEstimates with the VARMA and ARMA trend
// coefficients derived from the parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/stored/run_model.h"
#include "procs/statespace/stored/run_regression_records.h"
#include "runtime/numeric_limits.h"

namespace ssm {

// The pivot tolerance of the generalized inverse of the Hessian.
inline constexpr double kSspHessianPivotTolerance = kRtSqrtHalfEpsilonRounded;

// The covariance of the n estimates from the packed Hessian (packed, n(n+1)/2): its generalized
// inverse with pivots taken in order, each tested against its own diagonal; the rows and
// columns of rejected pivots are zero. `work` holds 2n doubles, `flags` n characters ('1' for a
// swept pivot, '0' for a rejected one; may be null). With `units` (the factors d of the
// estimation's coordinates, parameter_scaling.h) the inverse is that of D H D, whose pivots are of
// the same order at every scale of the data, taken back by D. Returns the number of rejected
// pivots.
int32_t sspEstimateCovariance(const double* hessian, int32_t n, double* covariance, double* work,
                              char* flags, const double* units = nullptr);

// Writes the regression tables (when `regression` is given), then the covariance of the
// estimates into the estimates record's storage (or storage of its own when the record has
// none), then the two parameter tables. Without a Hessian every standard error is missing.
// Nothing under the no-print option. Returns 0: a refused output operation ends the step.
int32_t sspTabParameterEstimatesB(SspContext& context, SspRunModel& run,
                                  const SspRunRegressionLayout* regression);

}  // namespace ssm

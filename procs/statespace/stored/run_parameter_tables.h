// The parameter estimate tables of the stored-model path: after the regression tables, the
// covariance of the estimates from the generalized inverse of the Hessian the optimizer run
// left, then NamedParameterEstimates and ParameterEstimates with the VARMA and ARMA trend
// coefficients derived from the parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/model/run_model.h"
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

// The parameter tables' view (output/parameter_tables.h): the covariance of the estimates,
// written into the estimates record's storage (or the view's own when the record has none;
// without a Hessian every standard error is missing), the named parameters and the component
// parameters' rows at the VARMA blocks rebuilt at the estimates. An empty view (and no
// covariance) under the no-print option.
SspParameterView sspRunParameterView(const SspContext& context, SspRunModel& run);

}  // namespace ssm

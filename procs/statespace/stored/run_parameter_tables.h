// The parameter estimate tables of the stored-model path: after the regression tables, the
// covariance of the estimates from the generalized inverse of the Hessian the optimizer run
// left, then NamedParameterEstimates and ParameterEstimates with the VARMA and ARMA trend
// coefficients derived from the parameters.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// The parameter tables' view (output/parameter_tables.h): the covariance of the estimates,
// written into the estimates record's storage (or the view's own when the record has none;
// without a Hessian every standard error is missing), the named parameters and the component
// parameters' rows at the VARMA blocks rebuilt at the estimates. An empty view (and no
// covariance) under the no-print option.
SspParameterView sspRunParameterView(const SspContext& context, SspRunModel& run);

}  // namespace ssm

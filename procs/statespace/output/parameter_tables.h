// The parameter estimates of the state space procedure after a maximum likelihood estimation:
// the regression tables first, then NamedParameterEstimates (the PARMS parameters) and
// ParameterEstimates (the parameters the STATE, TREND, IRREG and DEPLAG declarations create,
// labelled by component, kind of parameter and element).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/parameter_table_writer.h"

namespace ssm {

// The rows of ParameterEstimates in table order, from the declarations and the positions the
// assembly gave their parameters (counted from the first component parameter).
std::vector<SspParmRow> sspComponentParmRows(const SspContext& context);

// Writes the regression tables, then the two parameter tables from the estimates and their
// packed covariance. Returns 0 (a refused output operation ends the step); nothing under the
// no-print option.
int32_t sspTabParameterEstimates(SspContext& context);

}  // namespace ssm

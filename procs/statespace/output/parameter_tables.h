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

// The rows from the declarations and the positions the assembly gave their parameters
// (counted from the first component parameter).
std::vector<SspParmRow> sspComponentParmRows(const SspContext& context);

// What the two parameter tables show: the named parameters' names (their estimates values[i],
// their variances the diagonal of the packed covariance of all parameters), and the component
// parameters' rows over their source with the table's size hint (the writer shows no table
// without rows).
struct SspParameterView {
  std::vector<std::string> names;
  const double* values = nullptr;
  const double* covariance = nullptr;
  int32_t componentCount = 0;
  std::vector<SspParmRow> rows;
  SspParmSource source;
};
// The view from the context's estimates and their packed covariance; the VARMA blocks' matrices
// are first rebuilt at the estimates, which their rows show.
SspParameterView sspParameterViewOf(SspContext& context);
// NamedParameterEstimates and ParameterEstimates. Returns 0 (a refused output
// operation ends the step); nothing under the no-print option.
int32_t sspWriteParameterTables(SspContext& context, const SspParameterView& view);

// The main path's stage: the regression tables, then the two parameter tables. Returns 0;
// nothing under the no-print option.
int32_t sspTabParameterEstimates(SspContext& context);

}  // namespace ssm

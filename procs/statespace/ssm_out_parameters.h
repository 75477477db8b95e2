// The parameter estimates of the state space procedure after a maximum likelihood estimation:
// the regression tables first, then NamedParameterEstimates (the PARMS parameters) and
// ParameterEstimates (the parameters the STATE, TREND, IRREG and DEPLAG declarations create,
// labelled by component, kind of parameter and element).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// One row of ParameterEstimates: the labels and the position x of the parameter among the
// component parameters (its estimate is parmValue[q + x], its variance the covariance diagonal
// q + x).
struct SspParmRow {
  std::string component;
  std::string type;
  std::string parameter;
  int32_t position;
  // Rows of coefficients that are functions of the parameters (VARMA matrices, ARMA trend
  // polynomials) carry their own estimate and delta-method variance; position is then -1.
  bool derived = false;
  double estimate = 0.0;
  double variance = 0.0;
};

// The rows of ParameterEstimates in table order, from the declarations and the positions the
// assembly gave their parameters.
std::vector<SspParmRow> sspComponentParmRows(const SspContext& context);

// Writes the regression tables, then the two parameter tables from the estimates and their
// packed covariance. Returns 0 (a refused output operation ends the step); nothing under the
// no-print option.
int32_t sspTabParameterEstimates(SspContext& context);

}  // namespace ssm

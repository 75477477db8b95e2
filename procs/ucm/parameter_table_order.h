// The rows of each parameter table and their order. The three tables walk one catalogue of
// parameters, each in an order of its own:
// - the estimates: the irregular with its ARMA coefficients, level, slope, seasons, block
//   seasons, spline seasons, the autoregression, the cycles (each cycle's damping, period and
//   variance together), the MODEL regressors, the regressor groups, the spline regressors, the
//   dependent lags, then each transfer-function input's terms;
// - the fixed values: irregular, level, slope, seasons, block seasons, the autoregression, the
//   spline seasons, the regressor groups' and spline regressors' variances, the cycles, the
//   inputs' denominators, the dependent lags;
// - the start values: irregular, level, slope, the three kinds of season, the regressor groups'
//   and spline regressors' variances, the autoregression, the cycles, the dependent lags, the
//   inputs' denominators;
// - OUTEST=: every parameter, estimated or fixed: the MODEL regressors, the regressor groups and
//   spline regressors, the irregular with its ARMA coefficients, level, slope, the
//   autoregression, the seasons, the cycles, the dependent lags, the block seasons, the spline
//   seasons, then each transfer-function input's terms.
// Constant regression coefficients are always estimated and have no start value.
#pragma once

#include <cstddef>
#include <vector>

#include "procs/ucm/output_model.h"

namespace ucm {

enum class UcpParameterTable { kEstimates, kFixed, kInitial, kOutest };

// Indices into `parameters` of the rows `table` lists (the estimated ones for the estimates
// and the start values, the fixed ones for the fixed values, all for OUTEST=), in its order.
std::vector<size_t> ucpParameterTableRows(const std::vector<UcpParameterOut>& parameters,
                                          UcpParameterTable table);

}  // namespace ucm

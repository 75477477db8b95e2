// The row order of the start values table: the estimated parameters in the order the engine
// reports them, except that the variances of the regression part (random regressor groups,
// spline regressors) come after the seasons, before the autoregression and the cycles.
#pragma once

#include <cstddef>
#include <vector>

#include "procs/ucm/output_model.h"

namespace ucm {

// Indices of the estimated entries of `parameters` in the start values table's order.
std::vector<size_t> ucpInitialParameterOrder(const std::vector<UcpParameterOut>& parameters);

}  // namespace ucm

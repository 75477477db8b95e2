// The stored-model and scoring paths' view of the regression estimate tables: the MODEL
// regressors, the STATE items that are fixed regression blocks and the state-regression
// coefficients of the other STATE items, from the final filter pass's augmented estimates.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/stored/run_regression_records.h"

namespace ssm {

// Whether a STATE item is a fixed regression block: all its elements diffuse, no covariance
// form, no state-regression or initial values given, and of kind 2 or of kind 0 with a scalar
// times identity transition; or a block without state elements.
int32_t sspIsSimpleRegressor(const SspRunRegressionState& item);

// The regression tables' view (output/regression_tables.h) of the run's layout: each table when
// it has rows.
SspRegressionView sspRunRegressionView(const SspRunRegressionLayout& run);

}  // namespace ssm

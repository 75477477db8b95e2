// The regression estimates of the state space procedure: the coefficients the diffuse filter
// estimates besides the state (response regressions, elements of fixed-state blocks and
// regression coefficients in the state equations), with standard errors, t values and p-values.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Whether a STATE block is a fixed-state block: its elements are diffuse coefficients only and
// take no place in the state vector (the layout decides this and marks the block).
bool sspIsFixedStateBlock(const SspStateDecl& block);

// RegressionEstimates, FixedStateEstimates and StateRegressionEstimates, each when it has rows.
// Reads the filter's diffuse estimates and their packed covariance; returns 0. Nothing under the
// no-print option or without those estimates.
int32_t sspTabRegressionEstimates(SspContext& context);

}  // namespace ssm

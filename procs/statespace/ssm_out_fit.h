// The likelihood-based fit of the state space procedure: FitSummary (counts and log-likelihood
// values) and InformationCriteria (five criteria for each likelihood form).
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// The residual quadratic form of a filter pass: its two sums of squares less the diffuse
// adjustment.
double sspResidualSumOfSquares(const FilterTotals& totals);

// FitSummary and InformationCriteria from the totals of the BY group's last filter pass and the
// parameter count. 0 after writing both tables (or nothing under the no-print option or without
// filter totals); 1 without output when the likelihood reports a negative quadratic form below
// -1e-12, which the driver reports before it ends the BY group.
int32_t sspTabFitStatistics(SspContext& context);

}  // namespace ssm
